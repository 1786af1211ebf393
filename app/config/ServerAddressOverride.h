#pragma once
// VarnixSim.exe may take the server addresses from VARNIX_SERVER_ADDRESSES (";"-separated) in
// place of the built-in list, so that a run reaches a sample server on ports of its own. The
// product never does: only the simulated build allows it.
class CVarnixApp;

void AllowServerAddressOverride();
// When allowed and the variable is set, the list becomes those plain addresses.
void ApplyServerAddressOverride(CVarnixApp& app);
