/*
 * Defines the export mark that keeps grid symbols visible outside the library.
 */
#pragma once

#define VEXUI_API __attribute__((visibility("default")))
