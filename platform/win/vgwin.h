// All of the Windows stand-ins of libvgplatform in one include.
#pragma once
#include "wintypes.h"
#include "codepage.h"
#include "crt.h"
#include "env.h"
#include "files.h"
#include "loader.h"
#include "paths.h"
#include "process.h"
#include "registry.h"
#include "svcctl.h"
#include "sync.h"
#include "sysinfo.h"
