#pragma once

// Classes of the vexdataobjects2 shared library that other deliverables use.
#define VEXDATA_API __attribute__((visibility("default")))
