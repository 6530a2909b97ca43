// Drawing delete, rename, compress and protection of the data manager, for
// store drawings (IDM_idm_model_*) and drawing files (IDM_idm_cmodel_*).
// Each runs the per-drawing loop (modelinfo.cpp) with its own steps for one
// drawing, one result code per drawing and the caller's judge.
//
// Writes ErrorState and the records of the lists it is given.
// Invariants:
//  1. Names from outside are checked before anything is asked of the store:
//     a group, user or drawing name that holds a path separator or a drive
//     colon, or is empty, "." or "..", fails the drawing with 400 (store)
//     or 218 (files), also where no other name check is made.
//  2. Store operations make their privilege check before the store is
//     asked to change anything; a refusal fails the drawing.
//  3. The loop works on extended records; a list of short records is run
//     through an extended copy, so the judge always sees extended records.
#include <cctype>
#include <cstring>

#include "cfinfo.h"
#include "idmfail.h"
#include "idm_int.h"
#include "idmclient.h"
#include "idmconn.h"
#include "idmerr.h"
#include "idminfo.h"
#include "idmlist.h"
#include "idmrec.h"
#include "idmsys.h"
#include "idmutil.h"
#include "storeclient.h"
#include "idmops_int.h"
#include "vvtbl.h"

namespace idmops {
constexpr int32_t kStoreCompressOp2 = 87;
constexpr int32_t kFileCompressOp2 = 23;

bool plain_name(const char* n, size_t max) {
  // The length is bounded by the field width, so a field without a terminator is not read past its
  // end. As examples, A/B and .. are refused, while ..A passes.
  const size_t len = strnlen(n, max);
  if (len == 0 || (len == 1 && n[0] == '.') || (len == 2 && n[0] == '.' && n[1] == '.')) return false;
  for (size_t i = 0; i < len; ++i)
    if (n[i] == '\\' || n[i] == '/' || n[i] == ':') return false;
  return true;
}

bool store_names_ok(const _idm_modelx* m) {
  return plain_name(m->group, sizeof m->group) && plain_name(m->user, sizeof m->user) &&
         plain_name(m->modelname, sizeof m->modelname);
}

// Returns 0 or the code that fails the drawing: connection first, then the volume's names, then
// the device, and last the drive notice. host and voltext are filled before the device check, so
// use them only when the result is 0.
int32_t reach_store(int32_t vol, bool strict, const char** host, const char** voltext) {
  int32_t code = 0;
  if (!IDM_idm_vgsocket_manager(vol, &IDM_Privilege, &code)) return code;
  *host = IDM_idm_vvtbl_vvname(vol, 1);
  *voltext = IDM_idm_vvtbl_vvname(vol, 2);
  if (!*host || !*voltext) return IDM_VOL_NO_EXIST;
  int32_t rcode = 0;
  // Without strict, a write-protected device does not stop the sequence; other device errors do.
  // The store steps below pass strict as true.
  if (!IDM_idm1_client_devcheck(*host, *voltext, &rcode) && (strict || rcode != kWriteProtected)) return rcode;
  return drive_notice(vol, *host, *voltext);
}

int32_t drive_notice(int32_t vol, const char* host, const char* voltext) {
  const int32_t kind = IDM_idm_vvtbl_vvtype(vol, 4);
  // The kind is sent as a one-digit text. A value that does not fit one digit is sent as 0, so 7
  // becomes "7" and 12 becomes "0".
  const char ftype[2] = {char('0' + (kind >= 0 && kind <= 9 ? kind : 0)), '\0'};
  int32_t rcode = 0;
  return IDM_idm1_client_sctlmd(host, voltext, ftype, &rcode) ? 0 : rcode;
}

// The result is treated as 0 for granted and as the drawing's failure code otherwise. option names
// the operation: the steps below pass 4 to delete, 5 to rename and 1 to compress, and a protection
// change takes it from its table.
int32_t store_privilege(int32_t vol, int32_t option, const _idm_modelx* m) {
  const char* phost = IDM_idm_vgpriv_name(vol, 1);
  const char* pdir = IDM_idm_vgpriv_name(vol, 2);
  if (!phost) return IDM_HOST_NO_EXIST;
  return IDM_idm1_client_ckprv(option, phost, pdir ? pdir : "", m->group, m->user);
}

// Connection, host and device check of a drawing file's directory (121
// fails it only where `strict`): 0 or the code.
int32_t reach_file(const _idm_modelx_clear_file* m, bool strict, const char** host) {
  int32_t code = 0;
  if (!IDM_idm_vgsocket_manager(m->vol, &IDM_Privilege, &code)) return code;
  *host = IDM_idm_vvtbl_vvname(m->vol, 1);
  if (!*host) return IDM_HOST_NO_EXIST;
  int32_t rcode = 0;
  // A file's own path takes the place of the volume text used for store drawings. Deleting,
  // renaming and compressing let a write-protected answer pass here and leave the outcome to the
  // request itself; the protection change does not.
  if (!IDM_idm1_client_devcheck(*host, m->path, &rcode) && (strict || rcode != kWriteProtected)) return rcode;
  return 0;
}

}  // namespace idmops

using namespace idmops;

namespace {

// ---- steps of one drawing ------------------------------------------------------------------

int32_t store_delete_steps(void* record, void*, void*) {
  const auto* m = static_cast<const _idm_modelx*>(record);
  // The order matters: names are tested before a connection is made, and the privilege is tested
  // before the delete request, so a refused drawing is not touched. The other store steps keep the
  // same order.
  if (!store_names_ok(m)) return kBadStoreName;
  const char *host = nullptr, *voltext = nullptr;
  if (const int32_t c = reach_store(m->vol, true, &host, &voltext)) return c;
  if (const int32_t c = store_privilege(m->vol, 4, m)) return c;
  return IDM_idm1_client_dwgdelete(host, voltext, m->group, m->user, m->modelname, 1);
}

int32_t file_delete_steps(void* record, void*, void*) {
  const auto* m = static_cast<const _idm_modelx_clear_file*>(record);
  if (!plain_name(m->modelname, sizeof m->modelname)) return kBadFileName;
  const char* host = nullptr;
  if (const int32_t c = reach_file(m, false, &host)) return c;
  return IDM_idm1_client_cdwgdelete(host, m->path, m->modelname, 2);
}

// The store's form of a new name: blank-padded to 20 characters and
// upper-cased (double-byte characters kept whole).
void store_name(const char* in, char out[21], bool upper) {
  std::memset(out, ' ', 20);
  out[20] = '\0';
  // At most 20 characters are taken, so a longer name is cut. The name ab becomes AB followed by
  // 18 blanks when upper is set.
  const size_t n = strnlen(in, 20);
  std::memcpy(out, in, n);
  if (!upper) return;
  for (size_t i = 0; i < 20; ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    // These ranges are the lead bytes of Shift-JIS double-byte characters. The byte after one can
    // have the value of a lower-case letter, and upper-casing it would turn the character into
    // another, so both bytes are skipped.
    if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
      ++i;
      continue;
    }
    out[i] = char(std::toupper(c));
  }
}

int32_t store_rename_steps(void* record, void* target, void*) {
  auto* cur = static_cast<_idm_modelx*>(record);
  auto* neu = static_cast<_idm_modelx*>(target);
  char newname[21], curname[21];
  store_name(neu->modelname, newname, true);
  // The current name is padded but keeps its case, so that it still matches the drawing as the
  // record names it; just the new name is upper-cased.
  store_name(cur->modelname, curname, false);
  // Tested on the record fields, because the padded forms have 20 characters even for an empty
  // name.
  if (strnlen(neu->modelname, sizeof neu->modelname) == 0 || strnlen(cur->modelname, sizeof cur->modelname) == 0)
    return IDM_INVALID_SYNTAX;
  // The name check takes a short record, so one is built with the drawing's own volume, group and
  // user and with the new name in its padded form.
  _idm_models shortrec{};
  shortrec.vol = cur->vol;
  std::memcpy(shortrec.group, cur->group, sizeof shortrec.group);
  std::memcpy(shortrec.user, cur->user, sizeof shortrec.user);
  std::memcpy(shortrec.modelname, newname, 21);
  if (!store_names_ok(cur) || !plain_name(newname, 20) || IDM_idm_idmosut_cknameVG(&shortrec) != 0)
    return kBadStoreName;
  const char *host = nullptr, *voltext = nullptr;
  if (const int32_t c = reach_store(cur->vol, true, &host, &voltext)) return c;
  if (const int32_t c = store_privilege(cur->vol, 5, cur)) return c;
  return IDM_idm1_client_dwgrename(host, voltext, cur->group, cur->user, curname, newname, 1, "");
}

int32_t file_rename_steps(void* record, void* target, void*) {
  const auto* cur = static_cast<const _idm_modelx_clear_file*>(record);
  const auto* neu = static_cast<const _idm_modelx_clear_file*>(target);
  // Combines the current path with the new name, since the rename stays in the same directory. The
  // volume and path of the target record are not used.
  _idm_models_clear_file shortrec{};
  shortrec.vol = cur->vol;
  std::memcpy(shortrec.path, cur->path, sizeof shortrec.path);
  std::memcpy(shortrec.modelname, neu->modelname, sizeof shortrec.modelname);
  if (!plain_name(cur->modelname, sizeof cur->modelname) || !plain_name(neu->modelname, sizeof neu->modelname) ||
      IDM_idm_idmosut_cknameOS(&shortrec) != 0)
    return kBadFileName;
  const char* host = nullptr;
  if (const int32_t c = reach_file(cur, false, &host)) return c;
  return IDM_idm1_client_cdwgrename(host, cur->path, cur->modelname, neu->modelname, 1, "");
}

int32_t store_compress_steps(void* record, void*, void* ctx) {
  const auto* m = static_cast<const _idm_modelx*>(record);
  if (!store_names_ok(m)) return kBadStoreName;
  const char *host = nullptr, *voltext = nullptr;
  if (const int32_t c = reach_store(m->vol, true, &host, &voltext)) return c;
  if (const int32_t c = store_privilege(m->vol, 1, m)) return c;
  // ctx points to the caller's compress flag, which is the same for the whole list. A non-zero
  // result is a code of the drawing interface and is translated before the loop sees it.
  const int32_t rc = C_dwg_compress(host, voltext, m->group, m->user, m->modelname, *static_cast<int32_t*>(ctx),
                                    kCompressKind, kStoreCompressOp2);
  return rc ? IDM_idm1_rcode_dwg_to_idm(rc) : 0;
}

int32_t file_compress_steps(void* record, void*, void* ctx) {
  const auto* m = static_cast<const _idm_modelx_clear_file*>(record);
  if (!plain_name(m->modelname, sizeof m->modelname)) return kBadFileName;
  const char* host = nullptr;
  if (const int32_t c = reach_file(m, false, &host)) return c;
  const int32_t rc =
      C_dwg_c_compress(host, m->path, m->modelname, *static_cast<int32_t*>(ctx), kCompressKind, kFileCompressOp2);
  return rc ? IDM_idm1_rcode_dwg_to_idm(rc) : 0;
}

// Privilege option and attribute operation of a protection change; 0 with
// the code in *code when it is refused.
bool protection_step(int32_t flag, char current, int32_t* option, int32_t* op, int32_t* code) {
  struct Row {
    int32_t flag;
    int32_t on1[2], on3[2], on4[2];  // {option, operation}; option 0: the code in operation
  };
  static const Row kRows[] = {
      {3, {11, 21}, {0, kNoChange}, {11, 21}},
      {4, {15, 41}, {15, 41}, {0, kNoChange}},
      {1, {0, kNoChange}, {12, 22}, {16, 42}},
      {7, {0, kNoChange}, {12, 22}, {0, IDM_FAILED_LK}},
  };
  const int32_t* cell = nullptr;
  static const int32_t kOther[2] = {11, 21};
  // A flag without a row of its own takes this pair whatever the present protection is.
  cell = kOther;
  for (const Row& r : kRows)
    if (r.flag == flag) cell = current == '1' ? r.on1 : current == '3' ? r.on3 : r.on4;
  if (cell[0] == 0) {
    *code = cell[1];
    return false;
  }
  *option = cell[0];
  *op = cell[1];
  return true;
}

int32_t store_protect_steps(void* record, void* target, void* ctx) {
  auto* before = static_cast<_idm_modelx*>(record);
  auto* after = static_cast<_idm_modelx*>(target);
  const int32_t flag = *static_cast<int32_t*>(ctx);
  if (!store_names_ok(before)) return kBadStoreName;
  const char *host = nullptr, *voltext = nullptr;
  if (const int32_t c = reach_store(before->vol, true, &host, &voltext)) return c;
  if (!IDM_idm_vgpriv_name(before->vol, 1)) return IDM_HOST_NO_EXIST;
  char password[9] = {}, attr[4] = {};
  // Operation 1 asks for the present protection, which decides whether a change is possible and
  // which privilege it needs. The password buffer is wiped at once, as only the attribute text is
  // used.
  int32_t rc = C_dwg_attr(host, voltext, before->group, before->user, before->modelname, 1, password, attr);
  std::memset(password, 0, sizeof password);
  if (rc != 0) return IDM_idm1_rcode_dwg_to_idm(rc);
  const char current = attr[1];
  if (current == '2') {
    // Both records receive the present value even though the drawing fails, so the judge sees the
    // protection that was found.
    before->read_flag = after->read_flag = 2;
    return IDM_FAILED_PW;
  }
  if (current != '1' && current != '3' && current != '4') return kBadProtection;
  before->read_flag = after->read_flag = current - '0';
  int32_t option = 0, op = 0, code = 0;
  // The table comes before the privilege check because it supplies the option to ask for. A
  // request that changes nothing therefore ends without asking for a privilege.
  if (!protection_step(flag, current, &option, &op, &code)) return code;
  if (const int32_t c = store_privilege(before->vol, option, before)) return c;
  rc = C_dwg_attr(host, voltext, before->group, before->user, before->modelname, op, password, attr);
  if (rc != 0) return IDM_idm1_rcode_dwg_to_idm(rc);
  // Flag 7 ends in protection 1, so that is what the record shows. Until the change has succeeded,
  // the target record keeps the old value.
  after->read_flag = flag == 7 ? 1 : flag;
  return 0;
}

int32_t file_protect_steps(void* record, void* target, void* ctx) {
  auto* before = static_cast<_idm_modelx_clear_file*>(record);
  auto* after = static_cast<_idm_modelx_clear_file*>(target);
  const int32_t flag = *static_cast<int32_t*>(ctx);
  if (!plain_name(before->modelname, sizeof before->modelname)) return kBadFileName;
  const char* host = nullptr;
  if (const int32_t c = reach_file(before, true, &host)) return c;
  int32_t word = 0;
  int32_t rc = C_dwg_c_flattr(host, before->path, before->modelname, 0, &word);
  if (rc != 0) return IDM_idm1_rcode_dwg_to_idm(rc);
  if (word == 0) return kBadProtection;
  // Files know two states here: bit 2 set counts as protection 1, clear as 3. A word of 4 gives 3
  // and a word of 6 gives 1, the same words that the change below sends for them.
  const int32_t current = (word & 2) ? 1 : 3;
  before->read_flag = after->read_flag = current;
  if ((flag == 3 && current == 3) || (flag == 1 && current == 1)) return kNoChange;
  rc = C_dwg_c_flattr(host, before->path, before->modelname, flag == 1 ? 6 : 4, &word);
  if (rc != 0) return IDM_idm1_rcode_dwg_to_idm(rc);
  // Written after the request succeeded, so on failure the target record still shows the
  // protection that was read.
  after->read_flag = flag;
  return 0;
}

}  // namespace

namespace idmops {

// ---- running the loop --------------------------------------------------------------------------

bool extended(_idm_modellist* in, bool store, _idm_modellist* copy, _idm_modellist** use) {
  // A list already in extended form is used in place, so changes made by the steps reach the
  // caller's records. A short list is copied, and what the steps write stays in the copy. The
  // caller tells the two apart by comparing *use with copy, and has to free the copy.
  const int32_t want = store ? IDM_TYPE_MODELX : IDM_TYPE_MODELXC;
  const int32_t brief = store ? IDM_TYPE_MODELS : IDM_TYPE_MODELSC;
  if (!in || (in->list_type != want && in->list_type != brief)) {
    IDM_idm_idmerr_really_set_error(IDM_INVALID_ARG);
    return false;
  }
  if (in->list_type == want) {
    *use = in;
    return true;
  }
  // An empty list gets an initialised copy without a block, because an allocation of 0 records
  // would be refused.
  if (!IDM_idm_idmmem_init(copy, want) || (in->num_used > 0 && !IDM_idm_idmmem_allocate(copy, in->num_used)))
    return false;
  _idm_handle* src = IDM_idm_memarray_open(in);
  _idm_handle* dst = src ? IDM_idm_memarray_open(copy) : nullptr;
  uint32_t copied = 0;
  // A short count is a failure too: the loop must not run on part of the list as if it were
  // complete.
  const bool ok = src && dst && IDM_idm_array_ncopy(dst, src, in->num_used, &copied) && copied == in->num_used;
  if (src) IDM_idm_memarray_close(&src);
  if (dst) IDM_idm_memarray_close(&dst);
  if (!ok) {
    // The error is set after the free because IDM_idm_idmmem_free clears the error state.
    IDM_idm_idmmem_free(copy);
    IDM_idm_idmerr_really_set_error(IDM_MEMORY_ALLOCATE_ERROR);
  }
  *use = copy;
  return ok;
}

// Returns the loop's own result, or 0 when a list could not be prepared. Without a target, t stays
// null and the loop runs on one list. ctx is handed through to the steps unchanged.
int32_t run(bool store, _idm_modellist* source, _idm_modellist* target, IDM_DRAWING_STEPS steps, void* ctx,
            IDM_JUDGE judge, bool interrupt_asks_judge) {
  IDM_idm_idmerr_clear();
  _idm_modellist scopy{}, tcopy{};
  _idm_modellist *s = nullptr, *t = nullptr;
  if (!extended(source, store, &scopy, &s)) return 0;
  if (target && !extended(target, store, &tcopy, &t)) {
    if (s == &scopy) IDM_idm_idmmem_free(&scopy);
    return 0;
  }
  const IDM_LOOP loop{.store = store ? 1 : 0,
                      .two_lists = t ? 1 : 0,
                      .source = s,
                      .target = t,
                      .steps = steps,
                      .ctx = ctx,
                      .judge = judge,
                      .interrupt_asks_judge = interrupt_asks_judge ? 1 : 0};
  const int32_t r = IDM_idm_model_loop(&loop);
  // Only the copies made here are freed; when s or t is the caller's own list, its block stays
  // with the caller.
  if (s == &scopy) IDM_idm_idmmem_free(&scopy);
  if (t == &tcopy) IDM_idm_idmmem_free(&tcopy);
  return r;
}

// Builds an independent second list with the same records in extended form, to hold the state
// after a change beside the state before it. out is overwritten, so it must not hold a block, and
// on success the caller frees it.
bool twin(_idm_modellist* in, bool store, _idm_modellist* out) {
  _idm_modellist* use = nullptr;
  _idm_modellist tmp{};
  if (!extended(in, store, &tmp, &use)) return false;
  const bool ok = IDM_idm_idmmem_init(out, use->list_type) &&
                  (use->num_used == 0 || IDM_idm_idmmem_allocate(out, use->num_used));
  if (ok && use->num_used > 0) {
    // A byte copy, so apldata2 in both lists points to the same memory. That holds only because
    // the copy is released with IDM_idm_idmmem_free, which leaves such memory alone.
    std::memcpy(out->modellist, use->modellist, size_t(IDM_idm_idmmem_recsize(use->list_type)) * use->num_used);
    out->num_used = use->num_used;
  }
  if (use == &tmp) IDM_idm_idmmem_free(&tmp);
  return ok;
}

}  // namespace idmops

int32_t IDM_idm_model_each_delete(_idm_modellist* Source, IDM_JUDGE myJudge) {
  return run(true, Source, nullptr, store_delete_steps, nullptr, myJudge, true);
}

int32_t IDM_idm_model_delete(_idm_modellist* Source, IDM_JUDGE myJudge) {
  // When this setting is not 1, the list goes through one loop as it stands. With 1, the drawings
  // are taken singly so that the members of an overlay parent can be deleted after it.
  if (IDMINI_idm_cfinfo_cfgovl() != 1) return IDM_idm_model_each_delete(Source, myJudge);
  IDM_idm_idmerr_clear();
  if (!Source || (Source->list_type != IDM_TYPE_MODELS && Source->list_type != IDM_TYPE_MODELX))
    return idm_fail(IDM_INVALID_ARG);
  const int32_t size = IDM_idm_idmmem_recsize(Source->list_type);
  for (uint32_t i = 0; i < Source->num_used; ++i) {
    // The step uses the size of the list's real type, while the record is read in its short form.
    // This relies on an extended record beginning with the same fields as a short one.
    const auto* rec = reinterpret_cast<const _idm_models*>(static_cast<const char*>(Source->modellist) + size_t(size) * i);
    _idm_modelx info{};
    (void)IDM_idm_model_info(rec, &info);
    _idm_modellist one{};
    if (!IDM_idm_idmmem_init(&one, IDM_TYPE_MODELS) || !IDM_idm_idmmem_allocate(&one, 1)) return 0;
    std::memcpy(one.modellist, rec, sizeof(_idm_models));
    one.num_used = 1;
    const bool parent = (info.attributes & IDM_ATTR_OVERLAY) != 0;
    _idm_modellist members{};
    bool listed = false;
    if (parent) {
      if (!IDM_idm_idmmem_init(&members, IDM_TYPE_MODELS)) {
        IDM_idm_idmmem_free(&one);
        return idm_fail(IDM_MEMORY_ALLOCATE_ERROR);
      }
      // The members are listed before the parent is deleted, because the listing works from the
      // parent drawing.
      listed = IDM_idm_overlay_list(rec, &members) == 1;
    }
    const int32_t deleted = IDM_idm_model_each_delete(&one, myJudge);
    IDM_idm_idmmem_free(&one);
    // Members go only after the delete run for their parent returned 1.
    if (deleted == 1 && parent) {
      if (!listed) {
        IDM_idm_idmmem_free(&members);
        return 1;
      }
      for (uint32_t k = 0; k < members.num_used; ++k) {
        auto* m = static_cast<_idm_models*>(members.modellist) + k;
        // Members are deleted in the parent's volume, group and user, whatever the listing filled
        // in; just their drawing names are taken from it.
        m->vol = rec->vol;
        std::memcpy(m->group, rec->group, sizeof m->group);
        std::memcpy(m->user, rec->user, sizeof m->user);
      }
      (void)IDM_idm_model_each_delete(&members, myJudge);
    }
    IDM_idm_idmmem_free(&members);
  }
  return 1;
}

int32_t IDM_idm_cmodel_delete(_idm_modellist* Source, IDM_JUDGE myJudge) {
  return run(false, Source, nullptr, file_delete_steps, nullptr, myJudge, false);
}

int32_t IDM_idm_model_rename(_idm_modellist* Cur, _idm_modellist* New, IDM_JUDGE myJudge) {
  // Cur and New are walked as pairs, with the present drawing in Cur and its new name in New. The
  // volume, group and user of the request come from Cur.
  return run(true, Cur, New, store_rename_steps, nullptr, myJudge, false);
}

int32_t IDM_idm_cmodel_rename(_idm_modellist* Cur, _idm_modellist* New, IDM_JUDGE myJudge) {
  return run(false, Cur, New, file_rename_steps, nullptr, myJudge, false);
}

int32_t IDM_idm_model_compress(_idm_modellist* Target, int32_t flag, IDM_JUDGE myJudge) {
  // The address of the local flag can serve as context because run finishes the loop before it
  // returns.
  return run(true, Target, nullptr, store_compress_steps, &flag, myJudge, true);
}

int32_t IDM_idm_cmodel_compress(_idm_modellist* Source, int32_t flag, IDM_JUDGE myJudge) {
  return run(false, Source, nullptr, file_compress_steps, &flag, myJudge, false);
}

int32_t IDM_idm_model_updateflags(_idm_modellist* Target, int32_t flag, int32_t, IDM_JUDGE myJudge) {
  _idm_modellist after{};
  if (!twin(Target, true, &after)) return 0;
  // Target supplies the state before the change and the twin the state after it, so the judge can
  // compare them. The twin is already extended, so run uses it without another copy.
  const int32_t r = run(true, Target, &after, store_protect_steps, &flag, myJudge, true);
  IDM_idm_idmmem_free(&after);
  return r;
}

int32_t IDM_idm_cmodel_updateflags(_idm_modellist* Target, int32_t flag, int32_t, IDM_JUDGE myJudge) {
  _idm_modellist after{};
  if (!twin(Target, false, &after)) return 0;
  // File drawings use the same pairing of before and after lists, with the file steps; the unnamed
  // parameter has no influence on the change.
  const int32_t r = run(false, Target, &after, file_protect_steps, &flag, myJudge, true);
  IDM_idm_idmmem_free(&after);
  return r;
}
