#pragma once

// Classes of the vexedits shared library that the program uses.
#define VEXEDITS_API __attribute__((visibility("default")))
