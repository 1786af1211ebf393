#pragma once
// Which making procedures a mode runs: smart tries compatible, then fast, then ISO, until one
// makes the stick; the other modes run their one procedure.
#include <windows.h>
#include <functional>

using MakingProcedure = std::function<BOOL()>;

// TRUE when a procedure made the stick; an unknown mode makes nothing. Once jobEnded says so
// (the stick guard refused: the stick went, or the user closed the program), the smart mode
// tries no further procedure.
BOOL RunMakingModes(int mode, const MakingProcedure& compatible, const MakingProcedure& fast,
                    const MakingProcedure& iso, const std::function<bool()>& jobEnded = nullptr);
