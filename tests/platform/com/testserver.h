// A small in-process server used by the COM runtime tests: class TestOuter
// (not aggregatable) aggregates class TestInner (aggregatable) through
// CoCreateInstance, so one TestOuter answers both interfaces over one
// identity. The module declares version 5.1.0.12.
#pragma once
#include "com/comtypes.h"

static const CLSID CLSID_TestOuter = {0x1B5C0A01, 0x7E21, 0x4C3A, {0x8F, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x01}};
static const CLSID CLSID_TestInner = {0x1B5C0A02, 0x7E21, 0x4C3A, {0x8F, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x02}};
static const IID IID_ITestOuter = {0x1B5C0A11, 0x7E21, 0x4C3A, {0x8F, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x11}};
static const IID IID_ITestInner = {0x1B5C0A12, 0x7E21, 0x4C3A, {0x8F, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x12}};

struct ITestOuter : IUnknown {
  virtual HRESULT GetValue(int32_t* out) = 0;  // 42
};

struct ITestInner : IUnknown {
  virtual HRESULT Add(int32_t a, int32_t b, int32_t* out) = 0;
};

// Exported by the module: objects alive now.
typedef int32_t (*TestServerLiveObjectsFn)();

// Every load of the module (its static initialisation) counts one up in
// this environment variable of the process.
#define TEST_SERVER_LOADS_VARIABLE "VGTESTSRV_LOADS"
