// Shared buffers of the general-file class (IPkGfl::Sharebuf*): each
// function returns the store status of its method.
#pragma once
#include "pklio_int.h"

int16_t pk_shr_create(BSTR host, BSTR dir, BSTR name, int32_t iniSize, int16_t option, int16_t* handle,
                      int16_t* result);
int16_t pk_shr_occupy(int16_t handle, int16_t option, int16_t lockAct, int16_t waitSec, int16_t* sameMac,
                      int16_t* sameMdl, VARIANT* lockTime, uint32_t* ipAddr, BSTR* hostName);
int16_t pk_shr_read(int16_t handle, int32_t start, int32_t len, VARIANT* data, int32_t* got);
int16_t pk_shr_write(int16_t handle, int32_t start, int32_t len, const VARIANT& data, int32_t* put);
int16_t pk_shr_liberate(int16_t handle);
int16_t pk_shr_destroy(int16_t handle, int16_t delOpt);
