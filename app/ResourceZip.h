#pragma once
// The resource pack: a zip archive held in memory. Until the pack reader is in place the
// program runs without one, and every lookup finds nothing.
class CResourceZip {
public:
    void Close() {}
};
