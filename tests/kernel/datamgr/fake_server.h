// The state of the stand-in drawing server (fake_server.cpp), shared with
// the tests that script it and read what it received.
#pragma once
#include <cstdint>

struct FakeServer {
  int16_t sv_type = 13, sv_ver = 5, sv_rev = 29;  // answer of the server-type call
  int16_t api_ver = 5, api_rev = 21;              // answer of the API-version call
  char fail_entry[16] = {};                       // entry name that fails ...
  int16_t fail_status = 0;                        // ... with this status
  char enforced = '1';                            // privilege header mode
  char known_user[9] = "ME      ";                // the one user the registry knows
  char user_class = 'A';
  int16_t dwgcnt_status = 0;                      // status of the drawing count
  int32_t dwgcnt[2] = {5, 100};
  char fail_drawing[21] = {};                     // drawing whose size query fails
  int32_t devtyp = 3, devsts = 1;                 // device check answer
  // Calls received.
  int32_t cltver, socketct, infuid, gtuid, fnuid, ckprv, ckgrp, dwgcnt_calls, shtxt2, sctlmd, apipack2;
  char last_socketct[40];
  char last_infuid_user[16];
  // Drawing lists: the request received, the sort keys, the list's length.
  uint8_t last_request[768];
  int32_t sort_keys[10];
  int32_t list_length = 3;
  int32_t lists_open;
  // Fetch sizes asked of the drawing list (the first 8), and their number.
  int32_t fetch_sizes[8];
  int32_t fetches;
  // The remote-connection list: its length and the attribute characters of
  // its first entry.
  int32_t rc_length;
  char rc_attr[2];
  int32_t rc_windows;
  // The one drawing file the server opens: its bytes, the read position,
  // and the opens and closes received.
  const uint8_t* image;
  int32_t image_len;
  int32_t image_pos;
  int32_t opens, closes;
  // The user registry: its groups and the users of every group, named
  // G000.. and U00000..; the group last asked for its users.
  int32_t groups, users;
  char last_user_group[8];
  int32_t gtgrp_calls;
  // Drawing operations: the protection character the attribute query
  // answers, and the last privilege option, attribute operation, rename
  // target, compression operation and deleted drawing received.
  char protection;
  int32_t last_ckprv_option, last_attr_op, last_compress_op;
  char last_new_name[24], last_deleted[24];
  // Drawing versions by the drawing name's first character: '2' 2.5, '3'
  // 3.1, anything else 4.0.
  // Copy and move (copy_store 1): store drawings held by the fake, keyed
  // "group/user/name"; writes are kept at close and dropped at a cancel.
  // The fault_at-th call of fault_entry fails with status 31.
  int32_t copy_store;
  char fault_entry[16];
  int32_t fault_at, fault_calls;
  int32_t free_space;
  int32_t mkdirs, cancels, commits;
  char missing_user[8];  // a user directory that does not exist until made
};
