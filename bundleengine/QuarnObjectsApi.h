#pragma once

// Classes and functions of the quarnobjects shared library that the program uses.
#define QUARNOBJECTS_API __attribute__((visibility("default")))
