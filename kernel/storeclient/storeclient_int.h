// Internals of the drawing-store client shared by its source files: the
// connection test, the network-entry cache and the tables of the local road.
//
// Network entries are cached one address per store entry. Each entry keeps
// its address in a NetCache of its own, stamped with the generation of its
// family; a family's clean-up raises the generation, which discards every
// cached address of that family at once (the next call looks it up again).
#pragma once
#include "com/comtypes.h"
#include "storeclient.h"
#include "vgsvstat.h"

enum class NetFam : int { dwg = 0, clr1, ctl, gfl, clr2, apl, rpr, dll2, count };

struct NetCache {
  void* addr;
  uint32_t gen;
};

// Generation of each family (raised by its clean-up).
extern uint32_t STORECLIENT_NETGEN[int(NetFam::count)];

inline bool sc_is_local() { return (lConnectType & 0x10) != 0; }

// The address of a network entry: loads vgtcp (C_dwg_load_clntdll), runs the
// family's clean-up when its re-initialisation flag is raised, looks the
// entry up by its exact name on first use. Null when the library is not
// loaded or has no such entry.
void* sc_net_entry(NetFam fam, NetCache* cache, const char* name);

// One cache per expansion site: NETFN(NetFam::dwg, "_C_DWG04", F) gives the
// entry as a function pointer of type F, or null.
#define NETFN(fam, name, F)                                          \
  ([]() -> F {                                                        \
    static NetCache cache_{nullptr, 0};                               \
    return reinterpret_cast<F>(sc_net_entry((fam), &cache_, (name))); \
  }())

// 16-bit conversions of the network road.
inline int16_t lo16(int32_t v) { return static_cast<int16_t>(v); }

// Copies at most n - 1 bytes of src (null: empty) and terminates dst.
void sc_copy_text(char* dst, const char* src, size_t n);

// The answer to memory that ran out in the store or the version look-up:
// the memory-full flag raised (the import's open then fails on memory, not
// on the store's status), and VGSV_NOMEM.
int32_t sc_out_of_memory();
// A status the server answered: its VGSV_NOMEM (memory ran out in the
// server's work) is the client's too (sc_out_of_memory), so that the
// machine's cause travels with it; any other as it is. (Not for the calls
// whose server answers VGSV_NOMEM for another cause too: an open for
// writing and a write, for a disk too full; the compression information of
// a record, for a drawing cut short.)
int32_t sc_server_status(int32_t status);

// The status of a call of the server by its HRESULT: 0 when it succeeded;
// memory that ran out, in the server or on the way to it (its module's
// load, in whichever code the layers below said it), answered as the
// client's own (sc_out_of_memory); any other failure VGSV_NOSERVER.
int32_t sc_call_status(HRESULT hr);

// Whether the server offers the calls of lock-version servers: 0 when it
// does, VGSV_NOTOFFERED for an older server, the memory answer when the
// version look-up ran out of memory.
int32_t sc_lock_calls_status();
