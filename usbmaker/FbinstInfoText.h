#pragma once
// What fbinst's "info" printed about a stick's UD area: whether it has one, whether its MBR is
// corrupted, and the size of its data in MB.
#include "classlib/CString.h"

// The answers of the UD-size query.
enum UdSizeResult {
    kUdSizeFound = 0,        // the stick has a UD area; its data size was read
    kUdMbrNotRepaired = 1,   // the MBR was corrupted and could not be repaired
    kUdAreaMissing = 2,      // "error: fb mbr not initialized"
    kUdSizeUnknown = 3,      // nothing printed, or no data size in it
};

struct FbinstInfo {
    bool printed = false;       // fbinst printed anything
    bool notInitialized = false;
    bool corrupted = false;
    // The " data size: N" sector counts added up (unsigned 32 bits, as fbinst's counts are).
    unsigned int dataSectors = 0;
};

FbinstInfo ReadFbinstInfo(const CString& printed);
// The result for a stick whose MBR is sound (or was repaired), and its data size in MB (512-byte
// sectors, 2048 to the MB, rounded down).
UdSizeResult UdDataSize(const FbinstInfo& info, unsigned int* sizeMb);
