#pragma once
// Icons of the staff console, drawn on a 24 × 24 grid like every other icon
// of the program, so the console looks the same whatever icon theme the
// desktop has.
#include "kit/widgets/icons.h"

namespace quorvel::console_icons {

Icon person();    // a head and shoulders: a user
Icon blocked();   // a circle struck through: a switched-off user
Icon clock();     // a clock face: waiting, recent
Icon receipt();   // a sheet with lines: a payment
Icon expand();    // a chevron pointing down: opens a card
Icon collapse();  // a chevron pointing up: closes it
Icon online();    // a Wi-Fi fan: online
Icon growth();    // a rising line with an arrow head: conversion
Icon money();     // the rouble sign

}  // namespace quorvel::console_icons
