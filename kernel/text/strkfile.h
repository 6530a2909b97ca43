// File access of the font readers: a path in Windows form ("X:\dir\file",
// "\dir\file", relative) or a native path beginning with '/', resolved
// through the platform layer's drive table.
#pragma once
#include <cstdio>

// Opens path with the fopen mode; null when it cannot be resolved or opened.
FILE* strk_file_open(const char* path, const char* mode);
