// Drawing information and counts of store drawings and drawing files, and
// the per-drawing loop that runs an operation over a list of drawings under
// a judge procedure of the caller (the size operation here; copy, move,
// delete, rename, compress and the read-only flag build on the same loop).
//
// Reads the volume table, the log-on and privilege volume and the hooks;
// writes ErrorState and the records it is given.
//
// Invariants of the loop:
//  1. The error state is cleared before each drawing, so a drawing's result
//     is never an earlier drawing's code.
//  2. Once a drawing failed the run's result stays a failure: a judge's
//     answer 1 after a success does not turn the run into a success.
//  3. The loop's cursors are closed on every way out.
#include <cstdio>
#include <cstring>

#include "idm_int.h"
#include "idmfail.h"
#include "idmclient.h"
#include "idmconn.h"
#include "idmerr.h"
#include "idminfo.h"
#include "storeclient.h"
#include "vvtbl.h"

namespace {

// File-type digit told to the store for a volume: its index kind.
void file_type_of(int32_t vol, char* ftype) {
  // A kind outside 0 to 9 is sent as '0', so the result is one digit and its terminator and fits
  // the callers' two bytes: kind 3 gives "3", kind 12 gives "0".
  const int32_t kind = IDM_idm_vvtbl_vvtype(vol, 4);
  ftype[0] = char('0' + (kind >= 0 && kind <= 9 ? kind : 0));
  ftype[1] = '\0';
}

// Fills a fixed field of n bytes, padded with zeros. A name of n or more characters leaves no
// terminator in the field, and a null name leaves it all zero.
void copy_name(uint8_t* buf, const char* name, size_t n) {
  std::memset(buf, 0, n);
  if (name) std::memcpy(buf, name, strnlen(name, n));
}

// Steps of the size operation for one drawing.
int32_t size_steps(void* record, void*, void*) {
  auto* m = static_cast<_idm_modelx*>(record);
  const int32_t vol = m->vol;
  int32_t code = 0;
  // The step procedure gets no privilege record from the loop, so the connection is made under the
  // global IDM_Privilege.
  if (!IDM_idm_vgsocket_manager(vol, &IDM_Privilege, &code)) return code;
  const char* host = IDM_idm_vvtbl_vvname(vol, 1);
  const char* voltext = IDM_idm_vvtbl_vvname(vol, 2);
  if (!host || !voltext) return IDM_VOL_NO_EXIST;
  int32_t rcode = 0;
  if (!IDM_idm1_client_devcheck(host, voltext, &rcode)) return rcode;
  char ftype[2];
  file_type_of(vol, ftype);
  if (!IDM_idm1_client_sctlmd(host, voltext, ftype, &rcode)) return rcode;
  const char* phost = IDM_idm_vgpriv_name(vol, 1);
  const char* pdir = IDM_idm_vgpriv_name(vol, 2);
  if (!phost) return IDM_HOST_NO_EXIST;
  // Without a privilege host the drawing fails, but a missing directory is passed on as an empty
  // string. The return value is itself the error code, 0 meaning granted.
  code = IDM_idm1_client_ckprv(4, phost, pdir ? pdir : "", IDM_idm_idmmodel_getGroup(IDM_TYPE_MODELX, m),
                               IDM_idm_idmmodel_getUser(IDM_TYPE_MODELX, m));
  if (code) return code;
  char buf[200] = {};
  const int32_t rc = C_dwg_shtxt2(host, voltext, m->group, m->user, m->modelname, buf);
  if (rc != 0) {
    // A size left from an earlier query must not pass for the current one. The returns above this
    // point leave dwgsize as it was.
    m->dwgsize = 0.0;
    return IDM_idm1_rcode_dwg_to_idm(rc);
  }
  int32_t size = 0;
  // The size is a 32-bit integer at byte 168 of the reply, in the machine's own byte order;
  // copying the bytes avoids an unaligned read.
  std::memcpy(&size, buf + 168, 4);
  m->dwgsize = double(size);
  return 0;
}

// Asks the judge with the records of one drawing.
int32_t ask_judge(const IDM_LOOP* loop, void* record, void* target, _idm_error* rcodes) {
  // Without a judge the loop goes on as if the answer had been 0.
  if (!loop->judge) return 0;
  // Store drawings go in the first and third arguments, drawing files in the second and fourth,
  // and the other pair is null. The target is null too when the loop runs over one list.
  if (loop->store)
    return loop->judge(static_cast<_idm_modelx*>(record), nullptr, static_cast<_idm_modelx*>(target), nullptr,
                       rcodes);
  return loop->judge(nullptr, static_cast<_idm_modelx_clear_file*>(record), nullptr,
                     static_cast<_idm_modelx_clear_file*>(target), rcodes);
}

}  // namespace

// Returns 1 with the record filled, or 0. The output is left untouched until the volume has been
// reached and its index kind sent; a failure of the drawing query itself leaves a record holding
// only the volume and names.
int32_t IDM_idm_model_info(const _idm_models* Request, _idm_modelx* Modelx) {
  IDM_idm_idmerr_clear();
  if (!Request || !Modelx) return idm_fail(IDM_INVALID_ARG);
  _idm_privelege priv{};
  if (!IDM_idm_system_getprivilege(&priv)) return 0;
  const int32_t vol = Request->vol;
  int32_t code = 0;
  if (!IDM_idm_vgsocket_manager(vol, &priv, &code)) return idm_fail(code);
  const char* host = IDM_idm_vvtbl_vvname(vol, 1);
  const char* voltext = IDM_idm_vvtbl_vvname(vol, 2);
  if (!host || !voltext) return idm_fail(IDM_VOL_NO_EXIST);
  char ftype[2];
  file_type_of(vol, ftype);
  int32_t rcode = 0;
  if (!IDM_idm1_client_sctlmd(host, voltext, ftype, &rcode)) return idm_fail(rcode);

  std::memset(Modelx, 0, sizeof *Modelx);
  Modelx->vol = Request->vol;
  std::memcpy(Modelx->group, Request->group, sizeof Modelx->group);
  std::memcpy(Modelx->user, Request->user, sizeof Modelx->user);
  std::memcpy(Modelx->modelname, Request->modelname, sizeof Modelx->modelname);
  // The names were copied as raw bytes, so the last byte of each field is forced to zero before
  // they are used as strings; a name that fills its field loses its last character.
  Modelx->group[sizeof Modelx->group - 1] = Modelx->user[sizeof Modelx->user - 1] = '\0';
  Modelx->modelname[sizeof Modelx->modelname - 1] = '\0';

  // The parser's input starts with a 20-byte name field, so the reply is read in behind it at byte
  // 20 and the name is put in front afterwards.
  uint8_t buf[244] = {};
  const int32_t rc = C_dwg_shtxt4(host, voltext, Modelx->group, Modelx->user, Modelx->modelname, buf + 20);
  // Code 40 is accepted like 0, and the record is still built from what the buffer holds.
  if (rc != 0 && rc != 40) return idm_fail(IDM_idm1_rcode_dwg_to_idm(rc));
  copy_name(buf, Modelx->modelname, 20);
  IDM_idm1_mdllist_setdata(IDM_TYPE_MODELX, 220, buf, Modelx);
  return 1;
}

int32_t IDM_idm_cmodel_info(const _idm_models_clear_file* Request, _idm_modelx_clear_file* Modelxc) {
  IDM_idm_idmerr_clear();
  if (!Request || !Modelxc) return idm_fail(IDM_INVALID_ARG);
  const char* path = IDM_idm_idmmodel_getPath(IDM_TYPE_MODELSC, Request);
  if (!path) return idm_fail(IDM_PATH_NO_EXIST);
  const int32_t vol = Request->vol;
  const char* host = IDM_idm_vvtbl_vvname(vol, 1);
  if (!host) return idm_fail(IDM_HOST_NO_EXIST);
  if (!vgk_idm_reach_device(vol, host, path)) return 0;

  // The request may be the caller's output record as well: copy first.
  _idm_models_clear_file request = *Request;
  // Terminated in the copy, so the caller's request is not changed when it is a separate record.
  request.path[sizeof request.path - 1] = request.modelname[sizeof request.modelname - 1] = '\0';
  std::memset(Modelxc, 0, sizeof *Modelxc);
  Modelxc->vol = request.vol;
  std::memcpy(Modelxc->path, request.path, sizeof Modelxc->path);
  std::memcpy(Modelxc->modelname, request.modelname, sizeof Modelxc->modelname);

  char password[9] = {};
  char attribute[3] = {};
  int32_t rc = C_dwg_c_attr(host, request.path, request.modelname, 1, password, attribute);
  std::memset(password, 0, sizeof password);  // not kept
  if (rc != 0) return idm_fail(IDM_idm1_rcode_dwg_to_idm(rc));
  // Laid out as for a store drawing, but with a name field of 40 bytes, so the reply starts at
  // byte 40.
  uint8_t buf[264] = {};
  rc = C_dwg_c_shtxt4(host, request.path, request.modelname, buf + 40);
  if (rc != 0 && rc != 40) return idm_fail(IDM_idm1_rcode_dwg_to_idm(rc));
  int32_t word = 0;
  rc = C_dwg_c_flattr(host, request.path, request.modelname, 0, &word);
  if (rc != 0) return idm_fail(IDM_idm1_rcode_dwg_to_idm(rc));
  copy_name(buf, request.modelname, 40);
  // This must follow the reply, whose area includes bytes 233 to 236; in the other order the reply
  // could overwrite the word. The offset is odd, hence the byte copy.
  std::memcpy(buf + 233, &word, 4);
  IDM_idm1_mdllist_setdata(IDM_TYPE_MODELXC, 264, buf, Modelxc);
  // The parser takes the first 24 characters of a file name; the record
  // keeps the whole name it was asked for (up to 40 characters), so that a
  // caller gets back the file it named, not another whose name begins the
  // same.
  std::memcpy(Modelxc->modelname, request.modelname, sizeof Modelxc->modelname);
  return 1;
}

// The number is zeroed before the arguments are checked, so a caller that ignores the result reads
// 0 drawings. The maximum is written on success only.
int32_t IDM_idm_model_querycount(const _idm_models* Request, int32_t* number, int32_t* maxnumber) {
  IDM_idm_idmerr_clear();
  if (number) *number = 0;
  if (!Request || !number || !maxnumber) return idm_fail(IDM_INVALID_ARG);
  vgk_idm_reset_privilege_caches();
  _idm_privelege priv{};
  if (!IDM_idm_system_getprivilege(&priv)) return 0;
  int32_t pvol = 0, pmode = 0;
  if (!IDM_idm_vgpriv_get(&pvol, &pmode)) return idm_fail(IDM_VOL_NO_EXIST);
  const int32_t vol = Request->vol;
  const char* phost = IDM_idm_vgpriv_name(vol, 1);
  const char* pdir = IDM_idm_vgpriv_name(vol, 2);
  if (!phost) return idm_fail(IDM_VOL_NO_EXIST);
  const char* host = IDM_idm_vvtbl_vvname(vol, 1);
  const char* voltext = IDM_idm_vvtbl_vvname(vol, 2);
  if (!host || !voltext) return idm_fail(IDM_VOL_NO_EXIST);
  int32_t code = 0;
  // Two volumes must be reachable: the privilege volume and the volume whose drawings are counted.
  if (!IDM_idm_vgsocket_manager(pvol, &priv, &code)) return idm_fail(code);
  if (!IDM_idm_vgsocket_manager(vol, &priv, &code)) return idm_fail(code);
  char ftype[2];
  file_type_of(vol, ftype);
  int32_t rcode = 0;
  if (!IDM_idm1_client_sctlmd(host, voltext, ftype, &rcode)) return idm_fail(rcode);
  // A write-protected device is let through here, while size_steps gives up on any failure of this
  // check.
  if (!IDM_idm1_client_devcheck(host, voltext, &rcode) && rcode != kWriteProtected) return idm_fail(rcode);
  const char* group = IDM_idm_idmmodel_getGroup(IDM_TYPE_MODELS, Request);
  const char* user = IDM_idm_idmmodel_getUser(IDM_TYPE_MODELS, Request);
  code = IDM_idm1_client_ckprv(1, phost, pdir ? pdir : "", group, user);
  if (code) return idm_fail(code);
  int32_t cnt[2] = {0, 0};
  const int32_t rc = C_dwg_dwgcnt(host, voltext, group ? group : "", user ? user : "", cnt);
  // Code 2 counts as success as well, and the counts are handed out as the call left them.
  if (rc == 0 || rc == 2) {
    *number = cnt[0];
    *maxnumber = cnt[1];
    return 1;
  }
  code = IDM_idm1_rcode_dwg_to_idm(rc);
  // The query names a group and user but no single drawing, so a refused file permission is
  // reported as one on the directory.
  return idm_fail(code == IDM_FILE_PERMISSION_ERROR ? IDM_DIR_PERMISSION_ERROR : code);
}

int32_t IDM_idm_cmodel_querycount(const _idm_models_clear_file* Request, const char* wild, int32_t* number) {
  IDM_idm_idmerr_clear();
  if (!Request || !number) return idm_fail(IDM_INVALID_ARG);
  const int32_t vol = Request->vol;
  // Only volumes whose index kind is IDM_IDX_OSDIR can be counted this way; others are refused
  // before any connection is made.
  if (IDM_idm_vvtbl_vvtype(vol, 4) != IDM_IDX_OSDIR) return idm_fail(IDM_INVALID_DWGTYPE);
  _idm_privelege priv{};
  if (!IDM_idm_system_getprivilege(&priv)) return 0;
  int32_t code = 0;
  if (!IDM_idm_vgsocket_manager(vol, &priv, &code)) return idm_fail(code);
  const char* path = IDM_idm_idmmodel_getPath(IDM_TYPE_MODELSC, Request);
  if (!path) return idm_fail(IDM_PATH_NO_EXIST);
  const char* host = IDM_idm_vvtbl_vvname(vol, 1);
  if (!host) return idm_fail(IDM_HOST_NO_EXIST);
  int32_t count = 0;
  // Counted into a local, so the caller's number keeps its old value on failure. A null pattern is
  // passed as an empty string.
  const int32_t rc = C_dwg_c_dwgcnt(host, path, wild ? wild : "", &count);
  if (rc != 0) return idm_fail(IDM_idm1_rcode_dwg_to_idm(rc));
  *number = count;
  return 1;
}

// Returns 1 only when no drawing failed and nothing stopped the run. Each round checks for an
// interrupt, reads the next record or pair, runs the steps and asks the judge, whose answer
// decides how the loop goes on.
int32_t IDM_idm_model_loop(const IDM_LOOP* loop) {
  IDM_idm_idmerr_clear();
  if (!loop || !loop->source || !loop->steps || (loop->two_lists && !loop->target)) return idm_fail(IDM_INVALID_ARG);
  _idm_privelege priv{};
  // Store drawings need the privilege volume connected, which is done once before the first
  // drawing; drawing files need only the log-on.
  if (loop->store) {
    vgk_idm_reset_privilege_caches();
    if (!IDM_idm_system_getprivilege(&priv)) return 0;
    int32_t pvol = 0, pmode = 0;
    if (!IDM_idm_vgpriv_get(&pvol, &pmode)) return idm_fail(IDM_VOL_NO_EXIST);
    int32_t code = 0;
    if (!IDM_idm_vgsocket_manager(pvol, &priv, &code)) return idm_fail(code);
  } else if (!IDM_idm_system_getprivilege(&priv)) {
    return 0;
  }

  _idm_handle* source = IDM_idm_memarray_open(loop->source);
  if (!source) return 0;
  _idm_handle* target = nullptr;
  if (loop->two_lists) {
    target = IDM_idm_memarray_open(loop->target);
    if (!target) {
      // The code is saved first because closing the other cursor may change the error state.
      const int32_t code = idm_current_error();
      IDM_idm_memarray_close(&source);
      return idm_fail(code);
    }
  }

  // 0 while all went well, 1 once a drawing has failed, otherwise the code that interrupted or
  // stopped the run. The tests for 0 further down keep a plain failure from replacing an
  // interrupt.
  int32_t status = 0;
  _idm_error rcodes{.error_id = 0};
  void* record = nullptr;
  void* target_record = nullptr;
  for (;;) {
    if (IDM_idm_system_check_interrupt() != 0) {
      status = IDM_INTERRUPT;
      IDM_idm_idmerr_really_set_error(IDM_INTERRUPT);
      if (!loop->interrupt_asks_judge) break;
      rcodes.error_id = IDM_INTERRUPT;
      // No new record has been read yet, so the judge sees the previous drawing's records, or null
      // ones in the first round. If it lets the run go on, status keeps IDM_INTERRUPT and the run
      // still ends as a failure.
      if (ask_judge(loop, record, target_record, &rcodes) == IDM_JUDGE_STOP) {
        status = IDM_JUDGE_STOP;
        break;
      }
    }
    record = IDM_idm_array_readp(source);
    if (!record) break;
    if (target) {
      target_record = IDM_idm_array_readp(target);
      // The lists are walked in pairs, so the run ends with the shorter one.
      if (!target_record) break;
    }
    IDM_idm_idmerr_clear();
    int32_t code = 0;
    const int32_t watched = IDM_idm_process_watcher(record);
    if (watched == IDM_WATCH_STOP) {
      status = IDM_INTERRUPT;
      IDM_idm_idmerr_really_set_error(IDM_INTERRUPT);
      break;
    }
    // A skipped drawing does not run its steps; it is handled like a failed one, with
    // IDM_WATCH_SKIP as its code.
    if (watched == IDM_WATCH_SKIP) code = IDM_WATCH_SKIP;
    if (code == 0) code = loop->steps(record, target_record, loop->ctx);
    if (code != 0) {
      rcodes.error_id = uint32_t(code);
      IDM_idm_idmerr_really_set_error(code);
      if (status == 0) status = 1;
    } else {
      // Success is told to the judge as 1, not 0; the final switch relies on this to tell a
      // success from an error code.
      rcodes.error_id = 1;
    }
    const int32_t answer = ask_judge(loop, record, target_record, &rcodes);
    if (answer == IDM_JUDGE_STOP) {
      status = IDM_JUDGE_STOP;
      break;
    }
    if (answer == IDM_JUDGE_RETRY) {
      // Both cursors move by the same amount, so source and target stay paired. A failure already
      // noted in status remains, even if the retry succeeds.
      IDM_idm_memarray_seek(source, -1, 2);
      if (target) IDM_idm_memarray_seek(target, -1, 2);
    } else if (answer == IDM_JUDGE_RECORD) {
      // The error state as the judge left it becomes the drawing's result. A judge can thus turn a
      // success into a failure, but clearing the state does not lower status again.
      const int32_t now = idm_current_error();
      rcodes.error_id = uint32_t(now);
      if (now != 0 && status == 0) status = 1;
    }
  }
  IDM_idm_memarray_close(&source);
  if (target) IDM_idm_memarray_close(&target);

  switch (status) {
    case 0: IDM_idm_idmerr_clear(); return 1;
    // The last drawing's code is returned if that drawing failed, otherwise the general
    // IDM_CHECK_RCODES. A success followed by code 12 gives 12; code 12 followed by a success
    // leaves 1 here and gives IDM_CHECK_RCODES.
    case 1: return idm_fail(rcodes.error_id > 1 ? int32_t(rcodes.error_id) : IDM_CHECK_RCODES);
    default: return idm_fail(status);
  }
}

int32_t IDM_idm_model_size(_idm_modellist* Source, IDM_JUDGE judge) {
  IDM_idm_idmerr_clear();
  if (!Source || Source->list_type != IDM_TYPE_MODELX) return 0;
  // One list of store drawings, with the judge asked on an interrupt as well, so the caller can
  // decide to carry on.
  const IDM_LOOP loop{.store = 1,
                      .two_lists = 0,
                      .source = Source,
                      .target = nullptr,
                      .steps = size_steps,
                      .ctx = nullptr,
                      .judge = judge,
                      .interrupt_asks_judge = 1};
  return IDM_idm_model_loop(&loop);
}
