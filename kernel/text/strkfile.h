// File access of the font readers. Resolves a path in Windows form through
// the drive table of the environment and opens it with the C library.
#pragma once
#include <cstdio>

// Opens path ("X:\dir\file", "\dir\file" on drive C, or a native path
// beginning with '/') with the fopen mode; null when it cannot be opened.
FILE* strk_file_open(const char* path, const char* mode);
