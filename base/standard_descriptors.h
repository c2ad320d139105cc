// standard_descriptors.h - descriptors 0, 1 and 2 kept occupied.
//
//   int main(int argc, char** argv) {
//       OccupyStandardDescriptors();   // the first thing main does
//
// A program started with standard input, output or error closed (`<&-`,
// `2>&-`) would hand the free number to the next file it opens, and then
// write its messages into that file or read keys from it. Each of the three
// that is closed is opened on /dev/null instead, so that messages go nowhere,
// input is at its end and every file the program opens gets a number above 2.
#pragma once

void OccupyStandardDescriptors();
