#pragma once
// Sample data of a fresh local backend: the well-known test accounts, servers
// of every kind, tickets, staff figures.
#include <string>

namespace quorvel::devserver {

class Store;

// Fills an empty store. Figures that only decorate the staff console (the
// crowd of synthetic users, installs, payments) come from a fixed-seed
// generator, so two fresh servers look alike.
void seedState(Store& store);

// A random version 4 UUID (the VLESS user id of an account).
std::string makeUuid();

// A small real PNG picture (48 × 30) attached to a sample support answer.
const std::string& samplePng();

}  // namespace quorvel::devserver
