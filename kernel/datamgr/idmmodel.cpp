// Accessors of the drawing records: getters and setters of every field by
// record type, the two text tests, and the soundness check of the list
// information of an extended record.
//
// Writes ErrorState (setters that refuse a value set 160); reads the volume
// table (IDM_idm_vvtbl_vvtype) to accept a volume.
//
// Invariants:
//  1. A refused setter leaves the record unchanged.
//  2. Getters never touch the error state; they answer null or 0 for a type
//     they do not serve.
//  3. Text fields stay NUL-terminated within their widths.
#include <cstring>

#include "idmerr.h"
#include "idmrec.h"
#include "idmutil.h"
#include "syscode.h"
#include "vvtbl.h"

namespace {

// Calls fn with the record seen as its own type; returns def for types
// without a drawing.
template <typename R, typename F>
R with_record(int32_t type, const void* Model, R def, F fn) {
  // R is deduced from def, which is why callers cast nullptr to the pointer type they return. The
  // record is cast by type alone, so type must describe what Model really points to. Constness is
  // cast away so that getters and setters can share this dispatch.
  if (!Model) return def;
  switch (type) {
    case IDM_TYPE_MODELS: return fn(const_cast<_idm_models*>(static_cast<const _idm_models*>(Model)));
    case IDM_TYPE_MODELX: return fn(const_cast<_idm_modelx*>(static_cast<const _idm_modelx*>(Model)));
    case IDM_TYPE_MODELSC:
      return fn(const_cast<_idm_models_clear_file*>(static_cast<const _idm_models_clear_file*>(Model)));
    case IDM_TYPE_MODELXC:
      return fn(const_cast<_idm_modelx_clear_file*>(static_cast<const _idm_modelx_clear_file*>(Model)));
    default: return def;
  }
}

// The same for the extended records only.
template <typename R, typename F>
R with_extended(int32_t type, const void* Model, R def, F fn) {
  if (!Model) return def;
  switch (type) {
    case IDM_TYPE_MODELX: return fn(const_cast<_idm_modelx*>(static_cast<const _idm_modelx*>(Model)));
    case IDM_TYPE_MODELXC:
      return fn(const_cast<_idm_modelx_clear_file*>(static_cast<const _idm_modelx_clear_file*>(Model)));
    default: return def;
  }
}

// Store records are the ones with group and user; file records have a path instead. The setters of
// those fields use these tests to refuse the other kind.
bool is_store_type(int32_t type) { return type == IDM_TYPE_MODELS || type == IDM_TYPE_MODELX; }
bool is_file_type(int32_t type) { return type == IDM_TYPE_MODELSC || type == IDM_TYPE_MODELXC; }

int32_t refuse() {
  IDM_idm_idmerr_really_set_error(IDM_INVALID_ARG);
  return 0;
}

// Copies an accepted text into a field of width size (text shorter than size).
void put_text(char* field, size_t size, const char* text) {
  // The whole field is cleared before the copy, which supplies the terminator and removes the old
  // tail: writing AB over ABCD leaves no CD behind. Callers check the length first, because
  // nothing is cut here.
  std::memset(field, 0, size);
  std::memcpy(field, text, std::strlen(text));
}

// Text length bounded by max + 1 (enough to tell "longer than max").
size_t bounded_length(const char* s, int32_t max) { return strnlen(s, size_t(max) + 1); }

bool has_double_byte(const char* s, size_t width) {
  // Works on a zeroed local copy of at most 15 bytes, so the text handed to the double-byte test
  // is terminated even when the field itself is full.
  char text[16] = {};
  std::memcpy(text, s, width < sizeof text - 1 ? width : sizeof text - 1);
  return IDM_idm1_idmstr_chk2byte(text) != 0;
}

// Two separate ranges are accepted: 512 and 1024 pass, while 600 lies between them and fails.
bool is_valid_dwgtype(int32_t t) { return (t >= 1 && t <= 512) || (t >= 1024 && t <= 16384); }

template <typename X>
int32_t check_listinfo(X* m) {
  // One failing test is enough to discard the complete list information. The size comparison also
  // fails for a NaN, so such a value does not pass as sound.
  const bool sound = is_valid_dwgtype(m->dwgtype) && m->dwgsize >= 0.0 && !has_double_byte(m->cuserid, 9) &&
                     !has_double_byte(m->uuserid, 9) && IDM_idm1_idmdate_chkidmdate(&m->create) &&
                     IDM_idm1_idmdate_chkidmdate(&m->update);
  if (sound) return 1;
  m->dwgsize = 0.0;
  m->attributes = 0;
  // 5 is a value that IDM_idm_idmmodel_putReadF refuses but IDM_idm_idmmodel_getReadF reports, so
  // a caller can recognise a record that was reset here.
  m->read_flag = 5;
  // 0 lies outside the valid drawing types, so IDM_idm_idmmodel_getDwgtype reports none. A further
  // check of the same record fails again, and stamps it with a new date, until a valid type is
  // stored.
  m->dwgtype = 0;
  m->comp_flag = 0;
  m->reserved = 0;
  m->dwgver[0] = m->dwgver[1] = ' ';
  // The texts are filled with blanks, not zeros. IDM_checkString treats a blank text as absent, so
  // the getters of these four fields answer null after a reset.
  std::memset(m->modeltext, ' ', 100);
  std::memset(m->password, ' ', 8);
  std::memset(m->cuserid, ' ', 8);
  std::memset(m->uuserid, ' ', 8);
  // The clock is read once, so both dates of a reset record are equal.
  _idm_date now{};
  IDM_idm1_idmdate_localidmdate(&now);
  m->create = now;
  m->update = now;
  return 0;
}

// Setter forms: a type without the field (or a null record) is refused with 160.
template <typename F>
int32_t set_record(int32_t type, void* Model, F fn) {
  // The type is tested before the dispatch because with_record answers an unserved type with its
  // default alone and would leave the error state unset.
  if (!Model || type < IDM_TYPE_MODELS || type > IDM_TYPE_MODELXC) return refuse();
  return with_record(type, Model, 0, fn);
}

template <typename F>
int32_t set_extended(int32_t type, void* Model, F fn) {
  if (!Model || (type != IDM_TYPE_MODELX && type != IDM_TYPE_MODELXC)) return refuse();
  return with_extended(type, Model, 0, fn);
}

// Reduces the bit to 0 or 1. A short record or a null one also gives 0, so the result does not
// tell a cleared flag from a record without flags.
int32_t get_attribute(int32_t type, const void* Model, int32_t bit) {
  return with_extended(type, Model, 0, [bit](auto* m) -> int32_t { return (m->attributes & bit) ? 1 : 0; });
}

int32_t put_attribute(int32_t type, void* Model, int32_t bit, int32_t flag) {
  return set_extended(type, Model, [bit, flag](auto* m) -> int32_t {
    // A non-zero flag of whatever value sets the bit, and the other attributes stay as they are.
    // With attributes 5 and bit 4, flag 0 leaves 1, and flag 1 leaves 5.
    m->attributes = flag ? (m->attributes | bit) : (m->attributes & ~bit);
    return 1;
  });
}

}  // namespace

// Answers the string itself, not a copy, when it fits and holds something other than blanks;
// otherwise null. For length 4, ABCD passes, while ABCDE, an empty text and four blanks give null.
// Reading stops after allegedLength + 1 bytes, so an unterminated field is not overrun.
char* IDM_checkString(const char* string, int32_t allegedLength) {
  if (!string || bounded_length(string, allegedLength) > size_t(allegedLength)) return nullptr;
  for (const char* p = string; *p; ++p)
    if (*p != ' ') return const_cast<char*>(string);
  return nullptr;
}

// Unlike IDM_checkString, this accepts a name made of blanks alone; just null, empty and too long
// names give null.
char* IDM_checkModelname(const char* string, int32_t allegedLength) {
  if (!string || *string == '\0' || bounded_length(string, allegedLength) > size_t(allegedLength)) return nullptr;
  return const_cast<char*>(string);
}

// ---- Getters ---------------------------------------------------------------------------

int32_t IDM_idm_idmmodel_getVol(int32_t type, const void* Model) {
  // 0 means that there is no volume to report, as IDM_idm_idmmodel_putVol stores only 1 to 255.
  return with_record(type, Model, 0, [](auto* m) -> int32_t { return m->vol; });
}

char* IDM_idm_idmmodel_getGroup(int32_t type, const void* Model) {
  return with_record(type, Model, (char*)nullptr, [](auto* m) -> char* {
    // The lambda is instantiated for all four record types, including those without a group. The
    // requires test drops the access there, where it would not compile, and the getter answers
    // null. The user and path accessors work the same way.
    if constexpr (requires { m->group; }) return IDM_checkString(m->group, 4);
    return nullptr;
  });
}

char* IDM_idm_idmmodel_getUser(int32_t type, const void* Model) {
  return with_record(type, Model, (char*)nullptr, [](auto* m) -> char* {
    if constexpr (requires { m->user; }) return IDM_checkString(m->user, 6);
    return nullptr;
  });
}

char* IDM_idm_idmmodel_getPath(int32_t type, const void* Model) {
  return with_record(type, Model, (char*)nullptr, [](auto* m) -> char* {
    if constexpr (requires { m->path; }) return IDM_checkString(m->path, 1024);
    return nullptr;
  });
}

char* IDM_idm_idmmodel_getModelname(int32_t type, const void* Model) {
  // Uses the more lenient name test, so a blank drawing name is returned as it stands, where a
  // blank group or user would come back as null.
  return with_record(type, Model, (char*)nullptr,
                     [](auto* m) -> char* { return IDM_checkModelname(m->modelname, 40); });
}

int32_t IDM_idm_idmmodel_getApldata1(int32_t type, const void* Model) {
  return with_record(type, Model, 0, [](auto* m) -> int32_t { return m->apldata1; });
}

// IDM_idm_idmmem_freeapl reads the pointer to release through this getter, so a null answer stands
// both for an unset field and for a type without it.
void* IDM_idm_idmmodel_getApldata2(int32_t type, const void* Model) {
  return with_record(type, Model, (void*)nullptr, [](auto* m) -> void* { return m->apldata2; });
}

int32_t IDM_idm_idmmodel_getOverlayF(int32_t type, const void* Model) {
  return get_attribute(type, Model, IDM_ATTR_OVERLAY);
}
int32_t IDM_idm_idmmodel_getPlotF(int32_t type, const void* Model) {
  return get_attribute(type, Model, IDM_ATTR_PLOT);
}
int32_t IDM_idm_idmmodel_getRasterF(int32_t type, const void* Model) {
  return get_attribute(type, Model, IDM_ATTR_RASTER);
}
int32_t IDM_idm_idmmodel_getImageF(int32_t type, const void* Model) {
  return get_attribute(type, Model, IDM_ATTR_IMAGE);
}
int32_t IDM_idm_idmmodel_getLayoutF(int32_t type, const void* Model) {
  return get_attribute(type, Model, IDM_ATTR_LAYOUT);
}

int32_t IDM_idm_idmmodel_getReadF(int32_t type, const void* Model) {
  return with_extended(type, Model, 0, [](auto* m) -> int32_t {
    // A stored value outside 1 to 5 is reported as 0, the same answer as for a short record.
    return (m->read_flag >= 1 && m->read_flag <= 5) ? m->read_flag : 0;
  });
}

int32_t IDM_idm_idmmodel_getCompF(int32_t type, const void* Model) {
  return with_extended(type, Model, 0, [](auto* m) -> int32_t { return m->comp_flag; });
}

int32_t IDM_idm_idmmodel_getDwgtype(int32_t type, const void* Model) {
  return with_extended(type, Model, 0, [](auto* m) -> int32_t {
    return (m->dwgtype >= 1 && m->dwgtype <= 16384) ? m->dwgtype : 0;
  });
}

// Returns the field unchecked, so unlike the text getters below it can hand back a blank or empty
// version. Null means just that the record has no such field or is itself null.
char* IDM_idm_idmmodel_getDwgver(int32_t type, const void* Model) {
  return with_extended(type, Model, (char*)nullptr, [](auto* m) -> char* { return m->dwgver; });
}

double IDM_idm_idmmodel_getDwgsize(int32_t type, const void* Model) {
  return with_extended(type, Model, 0.0, [](auto* m) -> double { return m->dwgsize; });
}

// Points into the record, so a write through the result changes the record. The pointer is good
// only while the record stays in place; resizing its list may move the block.
_idm_date* IDM_idm_idmmodel_getCreate(int32_t type, const void* Model) {
  return with_extended(type, Model, (_idm_date*)nullptr, [](auto* m) -> _idm_date* { return &m->create; });
}

_idm_date* IDM_idm_idmmodel_getUpdate(int32_t type, const void* Model) {
  return with_extended(type, Model, (_idm_date*)nullptr, [](auto* m) -> _idm_date* { return &m->update; });
}

char* IDM_idm_idmmodel_getModeltext(int32_t type, const void* Model) {
  return with_extended(type, Model, (char*)nullptr, [](auto* m) -> char* { return IDM_checkString(m->modeltext, 100); });
}

char* IDM_idm_idmmodel_getPassword(int32_t type, const void* Model) {
  return with_extended(type, Model, (char*)nullptr, [](auto* m) -> char* { return IDM_checkString(m->password, 8); });
}

char* IDM_idm_idmmodel_getCuserid(int32_t type, const void* Model) {
  return with_extended(type, Model, (char*)nullptr, [](auto* m) -> char* { return IDM_checkString(m->cuserid, 8); });
}

char* IDM_idm_idmmodel_getUuserid(int32_t type, const void* Model) {
  return with_extended(type, Model, (char*)nullptr, [](auto* m) -> char* { return IDM_checkString(m->uuserid, 8); });
}

// Search texts go through the blank test, so a blank or empty pattern comes back as null, as does
// a null Search.
char* IDM_idm_idmmodel_getModelnameS(const _idm_search* Search) {
  return Search ? IDM_checkString(Search->model_name, 40) : nullptr;
}

char* IDM_idm_idmmodel_getModeltextS(const _idm_search* Search) {
  return Search ? IDM_checkString(Search->model_text, 100) : nullptr;
}

// ---- Setters ---------------------------------------------------------------------------

int32_t IDM_idm_idmmodel_putVol(int32_t type, void* Model, int32_t vol) {
  // The range is tested first, so the volume table is asked about 1 to 255 only, and the narrowing
  // to uint8_t below loses nothing.
  if (vol < 1 || vol > 255 || IDM_idm_vvtbl_vvtype(vol, 0) == 0) return refuse();
  return set_record(type, Model, [vol](auto* m) -> int32_t {
    m->vol = uint8_t(vol);
    return 1;
  });
}

int32_t IDM_idm_idmmodel_putGroup(int32_t type, void* Model, const char* group) {
  // The type test comes first because set_record also serves the file records, for which the
  // lambda would store nothing and still return 1.
  if (!is_store_type(type) || !IDM_checkString(group, 4)) return refuse();
  return set_record(type, Model, [group](auto* m) -> int32_t {
    if constexpr (requires { m->group; }) put_text(m->group, sizeof m->group, group);
    return 1;
  });
}

int32_t IDM_idm_idmmodel_putUser(int32_t type, void* Model, const char* user) {
  if (!is_store_type(type) || !IDM_checkString(user, 6)) return refuse();
  return set_record(type, Model, [user](auto* m) -> int32_t {
    if constexpr (requires { m->user; }) put_text(m->user, sizeof m->user, user);
    return 1;
  });
}

int32_t IDM_idm_idmmodel_putPath(int32_t type, void* Model, const char* path) {
  if (!is_file_type(type) || !IDM_checkString(path, 1024)) return refuse();
  return set_record(type, Model, [path](auto* m) -> int32_t {
    if constexpr (requires { m->path; }) put_text(m->path, sizeof m->path, path);
    return 1;
  });
}

int32_t IDM_idm_idmmodel_putModelname(int32_t type, void* Model, const char* modelname) {
  // The length limit of 40 keeps the copy by put_text inside the field. A name of blanks is
  // accepted here, matching what the getter returns.
  if (!IDM_checkModelname(modelname, 40)) return refuse();
  return set_record(type, Model, [modelname](auto* m) -> int32_t {
    put_text(m->modelname, sizeof m->modelname, modelname);
    return 1;
  });
}

int32_t IDM_idm_idmmodel_putApldata1(int32_t type, void* Model, int32_t value) {
  return set_record(type, Model, [value](auto* m) -> int32_t {
    m->apldata1 = value;
    return 1;
  });
}

// Replaces the pointer without releasing the old memory, which stays with the caller. A pointer
// left in a list that goes through IDM_idm_idmmem_freeapl is handed to C_subcore_free, so it has
// to come from the matching allocator.
int32_t IDM_idm_idmmodel_putApldata2(int32_t type, void* Model, void* value) {
  return set_record(type, Model, [value](auto* m) -> int32_t {
    m->apldata2 = value;
    return 1;
  });
}

int32_t IDM_idm_idmmodel_putOverlayF(int32_t type, void* Model, int32_t flag) {
  return put_attribute(type, Model, IDM_ATTR_OVERLAY, flag);
}
int32_t IDM_idm_idmmodel_putPlotF(int32_t type, void* Model, int32_t flag) {
  return put_attribute(type, Model, IDM_ATTR_PLOT, flag);
}
int32_t IDM_idm_idmmodel_putRasterF(int32_t type, void* Model, int32_t flag) {
  return put_attribute(type, Model, IDM_ATTR_RASTER, flag);
}
int32_t IDM_idm_idmmodel_putImageF(int32_t type, void* Model, int32_t flag) {
  return put_attribute(type, Model, IDM_ATTR_IMAGE, flag);
}
int32_t IDM_idm_idmmodel_putLayoutF(int32_t type, void* Model, int32_t flag) {
  return put_attribute(type, Model, IDM_ATTR_LAYOUT, flag);
}

int32_t IDM_idm_idmmodel_putReadF(int32_t type, void* Model, int32_t readFlag) {
  // The value 5 is refused, since within these accessors it is set by the reset in check_listinfo
  // and not by callers.
  if (readFlag < 1 || readFlag > 4) return refuse();
  return set_extended(type, Model, [readFlag](auto* m) -> int32_t {
    m->read_flag = readFlag;
    return 1;
  });
}

int32_t IDM_idm_idmmodel_putCompF(int32_t type, void* Model, int32_t compFlag) {
  // Goes through with_extended directly, so a type without the field gives 0 and leaves the error
  // state as it was.
  return with_extended(type, Model, 0, [compFlag](auto* m) -> int32_t {
    // Non-zero values accumulate: storing 1 and then 2 leaves 3. Passing 0 clears the whole field,
    // so a single bit cannot be taken back alone.
    m->comp_flag = compFlag ? (m->comp_flag | compFlag) : 0;
    return 1;
  });
}

int32_t IDM_idm_idmmodel_putDwgtype(int32_t type, void* Model, int32_t dwgtype) {
  if (dwgtype < 1 || dwgtype > 16384) return refuse();
  return set_extended(type, Model, [dwgtype](auto* m) -> int32_t {
    m->dwgtype = dwgtype;
    return 1;
  });
}

int32_t IDM_idm_idmmodel_putDwgver(int32_t type, void* Model, const char* version) {
  // The check guarantees one or two characters before the terminator, which makes both version[0]
  // and version[1] readable below.
  if (!IDM_checkString(version, 2)) return refuse();
  return set_extended(type, Model, [version](auto* m) -> int32_t {
    std::memset(m->dwgver, 0, sizeof m->dwgver);
    m->dwgver[0] = version[0];
    m->dwgver[1] = version[1];  // the terminator of a one-character version
    return 1;
  });
}

int32_t IDM_idm_idmmodel_putDwgsize(int32_t type, void* Model, double dwgsize) {
  // Written as a negated comparison so that a NaN is refused along with negative sizes.
  if (!(dwgsize >= 0.0)) return refuse();
  return set_extended(type, Model, [dwgsize](auto* m) -> int32_t {
    m->dwgsize = dwgsize;
    return 1;
  });
}

int32_t IDM_idm_idmmodel_putCreate(int32_t type, void* Model, const _idm_date* Date) {
  // A null Date returns 0 before the record is looked at, and the error state is left as it was.
  if (!Date) return 0;
  return set_extended(type, Model, [Date](auto* m) -> int32_t {
    m->create = *Date;
    return 1;
  });
}

int32_t IDM_idm_idmmodel_putUpdate(int32_t type, void* Model, const _idm_date* Date) {
  if (!Date) return 0;
  return set_extended(type, Model, [Date](auto* m) -> int32_t {
    m->update = *Date;
    return 1;
  });
}

// A text longer than 100 characters is cut to the field.
int32_t IDM_idm_idmmodel_putModeltext(int32_t type, void* Model, const char* modeltext) {
  return set_extended(type, Model, [modeltext](auto* m) -> int32_t {
    std::memset(m->modeltext, 0, sizeof m->modeltext);
    // The length is cut, not refused, and a null text simply leaves the field empty. The last byte
    // stays zero from the clearing above, so the text remains terminated.
    if (modeltext) std::memcpy(m->modeltext, modeltext, strnlen(modeltext, sizeof m->modeltext - 1));
    return 1;
  });
}

int32_t IDM_idm_idmmodel_putPassword(int32_t type, void* Model, const char* password) {
  // An empty or blank password is refused, so this setter cannot remove one that is already
  // stored.
  if (!IDM_checkString(password, 8)) return refuse();
  return set_extended(type, Model, [password](auto* m) -> int32_t {
    put_text(m->password, sizeof m->password, password);
    return 1;
  });
}

int32_t IDM_idm_idmmodel_putCuserid(int32_t type, void* Model, const char* cuserid) {
  if (!IDM_checkString(cuserid, 8)) return refuse();
  return set_extended(type, Model, [cuserid](auto* m) -> int32_t {
    put_text(m->cuserid, sizeof m->cuserid, cuserid);
    return 1;
  });
}

int32_t IDM_idm_idmmodel_putUuserid(int32_t type, void* Model, const char* uuserid) {
  if (!IDM_checkString(uuserid, 8)) return refuse();
  return set_extended(type, Model, [uuserid](auto* m) -> int32_t {
    put_text(m->uuserid, sizeof m->uuserid, uuserid);
    return 1;
  });
}

int32_t IDM_idm_idmmodel_putModelnameS(_idm_search* Search, const char* modelname) {
  // A search name must hold something other than blanks; a name already in the search stays when
  // the new one is refused.
  if (!Search || !IDM_checkString(modelname, 40)) return refuse();
  put_text(Search->model_name, sizeof Search->model_name, modelname);
  return 1;
}

int32_t IDM_idm_idmmodel_putModeltextS(_idm_search* Search, const char* modeltext) {
  if (!Search) return refuse();
  std::memset(Search->model_text, 0, sizeof Search->model_text);
  // Follows the same rules as the record's own model text: null empties the pattern, blanks are
  // accepted, and longer text is cut to the field.
  if (modeltext) std::memcpy(Search->model_text, modeltext, strnlen(modeltext, sizeof Search->model_text - 1));
  return 1;
}

int32_t IDM_idm_idmmodel_chkModelData(int32_t type, void* Model) {
  // 1 means sound or nothing to check, which covers short records and null. 0 means that the list
  // information was bad and has already been replaced by defaults.
  return with_extended(type, Model, 1, [](auto* m) -> int32_t { return check_listinfo(m); });
}
