// System files: reading "VGRAPH5.SYS", "VGFILE5.SYS" and their companions
// into memory, key look-ups with their treatments, and the key-table
// drivers.
//
// Reads and writes CFU_ESYSDT and the search cursor and splitter state
// CFU_SEARCH (config_globals.cpp). Invariants:
//   1. A slot of CFU_ESYSDT.ReadFile below ReadFileNum belongs to one file
//      id; its FileData holds KeywordNum lines within FileDataRoom, each
//      Keyword and Data terminated within its field.
//   2. A file whose slot stored lines is never read again (until
//      vgk_sysfiles_forget empties the store); a slot that stored none may
//      be read again.
//   3. No CR and no newline is ever part of a stored key or value.
//   4. A file is stored whole or not at all: when memory runs out while it
//      is read, it counts as not read (-4).
//   5. The key-table drivers walk occurrences with a cursor of their own,
//      so a handler that looks keys up cannot disturb them; only
//      CFU_init1_GetKeywordData uses the process-wide cursor.
#include "sysfiles.h"
#include "sysvol.h"
#include "cfgstate.h"
#include "subcore.h"
#include "syscode.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kFileNames[CFU_FILE_MAX] = {
    "VGRAPH5.SYS", "VGFILE5.SYS", "VGHC5.SYS", "VGRAPH5.DEF",
    "VGFILE5.DEF", "VGHC5.DEF",   "VGDF5.SYS", "VGDF5.DEF",
};

bool is_leading_space(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Copies at most size - 1 characters of src and terminates.
void copy_cut(char* dst, const char* src, size_t size) {
  const size_t n = strnlen(src, size - 1);
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

// Upper-cases a..z of the first n bytes (stops at the terminator), skipping
// double-byte characters.
void upper_n(char* s, size_t n) {
  for (size_t i = 0; i < n && s[i] != '\0'; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (SYS_code_sjischk(c)) {
      if (s[i + 1] == '\0') break;
      ++i;
      continue;
    }
    if (c >= 'a' && c <= 'z') s[i] = char(c - 'a' + 'A');
  }
}

// Length of a key up to its first blank (a tab is part of the key).
size_t key_length(const char* s) {
  size_t n = 0;
  while (s[n] != '\0' && s[n] != ' ') ++n;
  return n;
}

// Slot index of a file id, the last when several hold it; -1 when none.
int32_t slot_of(int32_t id) {
  int32_t found = -1;
  for (int32_t i = 0; i < CFU_ESYSDT.ReadFileNum && i < CFU_FILE_MAX; ++i)
    if (CFU_ESYSDT.ReadFile[i].FileMode == id) found = i;
  return found;
}

// Applies the treatments to a stored value.
void treat_value(const char* stored, int32_t spacecut, int32_t change, int32_t split, esys_values out) {
  char value[ESYS_DATA_SIZE];
  copy_cut(value, stored, sizeof value);
  if (change == 1) upper_n(value, sizeof value);
  size_t len = std::strlen(value);
  while (len > 0 && (value[len - 1] == ' ' || value[len - 1] == '\r')) value[--len] = '\0';
  if (spacecut == 1) {
    size_t w = 0;
    for (size_t r = 0; r < len; ++r)
      if (value[r] != ' ') value[w++] = value[r];
    value[w] = '\0';
  }
  if (split == 1) {
    CFU_init1_ChangeData(1, value, out);
  } else {
    std::memset(out, 0, sizeof(esys_values));
    copy_cut(out[0], value, ESYS_DATA_SIZE);
  }
}

// Searches file id from line *cursor on; on a match treats the value into
// out, sets *cursor after the line and returns 0; -1 file not read, 1 no
// match.
int32_t search_from(int32_t id, int32_t* cursor, const char* key, int32_t spacecut, int32_t change, int32_t split,
                    esys_values out) {
  const int32_t slot = slot_of(id);
  if (slot < 0) return -1;
  esys_read_file& file = CFU_ESYSDT.ReadFile[slot];
  const char* wanted = key ? key : "";
  const size_t wanted_len = key_length(wanted);
  for (int32_t i = *cursor < 0 ? 0 : *cursor; i < file.KeywordNum; ++i) {
    esys_file_data& line = file.FileData[i];
    const size_t own_len = key_length(line.Keyword);
    upper_n(line.Keyword, own_len);
    bool match;
    if (line.Instantly_flag == 1)
      match = own_len == wanted_len + 1 && std::memcmp(line.Keyword + 1, wanted, wanted_len) == 0;
    else
      match = own_len == wanted_len && std::memcmp(line.Keyword, wanted, wanted_len) == 0;
    if (!match) continue;
    treat_value(line.Data, spacecut, change, split, out);
    *cursor = i + 1;
    return 0;
  }
  *cursor = file.KeywordNum;
  return 1;
}

void clear_values(esys_values v) { std::memset(v, 0, sizeof(esys_values)); }

// Stores one line of a system file into the next record of the slot.
bool store_line(esys_read_file& file, char* line) {
  if (CFU_init1_DelRemark(line) != 0) return true;
  char* eq = std::strchr(line, '=');
  if (!eq) return true;
  *eq = '\0';
  const char* key = line;
  while (is_leading_space(*key)) ++key;
  const char* value = eq + 1;
  while (is_leading_space(*value)) ++value;
  if (file.KeywordNum == file.FileDataRoom) {
    const int32_t room = file.FileDataRoom + ESYS_LINES_STEP;
    void* grown = C_subcore_realloc(file.FileData, int32_t(sizeof(esys_file_data)) * room);
    if (!grown) return false;
    file.FileData = static_cast<esys_file_data*>(grown);
    file.FileDataRoom = room;
  }
  esys_file_data& rec = file.FileData[file.KeywordNum];
  std::memset(&rec, 0, sizeof rec);
  copy_cut(rec.Keyword, key, sizeof rec.Keyword);
  copy_cut(rec.Data, value, sizeof rec.Data);
  rec.Instantly_flag = rec.Keyword[0] == '#' ? 1 : 0;
  ++file.KeywordNum;
  return true;
}

}  // namespace

int32_t CFU_init1_min(int32_t a, int32_t b) { return a < b ? a : b; }

int32_t CFU_init_MakePath(int32_t id, char* path) {
  if (!path) return -1;
  path[0] = '\0';
  if (id < 1 || id > CFU_FILE_MAX) return -1;
  char svol[8] = {};
  CFU_init_GetSvol(svol);
  if (svol[0] == '\0') return -1;
  std::snprintf(path, CFU_PATH_SIZE, "%s:\\VGRAPH\\%s", svol, kFileNames[id - 1]);
  return 0;
}

SFILE* CFU_init_FileOpen(const char* path) { return SYS_file_open(path, "r", 0); }

int32_t CFU_init_FileClose(SFILE* handle) { return SYS_file_close(handle); }

int32_t CFU_init1_DelRemark(char* line) {
  if (!line) return -1;
  line[std::strcspn(line, "\n\r")] = '\0';
  if (char* star = std::strchr(line, '*')) *star = '\0';
  return line[0] == '\0' ? -1 : 0;
}

int32_t CFU_init_ReadFileData(int32_t id) {
  if (id < 1 || id > CFU_FILE_MAX) return -4;
  int32_t slot = -1;
  for (int32_t i = 0; i < CFU_ESYSDT.ReadFileNum && i < CFU_FILE_MAX; ++i) {
    if (CFU_ESYSDT.ReadFile[i].FileMode != id) continue;
    if (CFU_ESYSDT.ReadFile[i].KeywordNum != 0) return -1;
    slot = i;
  }
  const bool is_new = slot < 0;
  if (is_new) {
    if (CFU_ESYSDT.ReadFileNum >= CFU_FILE_MAX) return -4;
    slot = CFU_ESYSDT.ReadFileNum;
  }
  esys_read_file& file = CFU_ESYSDT.ReadFile[slot];
  C_subcore_free(file.FileData);
  file.FileData = nullptr;
  file.FileDataRoom = 0;
  file.KeywordNum = 0;

  char path[CFU_PATH_SIZE];
  SFILE* handle = CFU_init_MakePath(id, path) == 0 ? CFU_init_FileOpen(path) : nullptr;
  if (!handle) return -4;
  file.FileData = static_cast<esys_file_data*>(C_subcore_malloc(int32_t(sizeof(esys_file_data)) * ESYS_LINES_STEP));
  if (!file.FileData) {
    CFU_init_FileClose(handle);
    return -4;
  }
  std::memset(file.FileData, 0, sizeof(esys_file_data) * ESYS_LINES_STEP);
  file.FileDataRoom = ESYS_LINES_STEP;

  char line[ESYS_DATA_SIZE];
  bool ok = true;
  while (ok && SYS_file_getln(handle, line, sizeof line) == 0) ok = store_line(file, line);
  CFU_init_FileClose(handle);
  if (!ok) {
    // No memory for more lines: the file counts as not read rather than
    // as read with its last lines missing.
    C_subcore_free(file.FileData);
    file.FileData = nullptr;
    file.FileDataRoom = 0;
    file.KeywordNum = 0;
    return -4;
  }
  file.FileMode = id;
  if (is_new) ++CFU_ESYSDT.ReadFileNum;
  return 0;
}

void vgk_sysfiles_forget(void) {
  for (esys_read_file& file : CFU_ESYSDT.ReadFile) C_subcore_free(file.FileData);
  CFU_ESYSDT = CFU_ESYSDT_BLOCK{};
  CFU_SEARCH = CFU_SEARCH_BLOCK{};
}

int32_t CFU_init1_GetKeywordData(int32_t id, int32_t n, const char* key, int32_t spacecut, int32_t change,
                                 int32_t split, esys_values out) {
  if (n == 0) CFU_SEARCH.cursor = 0;
  esys_values found;
  const int32_t r = search_from(id, &CFU_SEARCH.cursor, key, spacecut, change, split, found);
  if (r == -1) return -1;
  if (r != 0) return n == 0 ? -2 : -3;
  if (out) std::memcpy(out, found, sizeof(esys_values));
  return 0;
}

int32_t CFU_init_QueryFileData(int32_t id, const char* key, char* out) {
  if (out) out[0] = '\0';
  int32_t cursor = 0;
  esys_values found;
  int32_t r = search_from(id, &cursor, key, 0, 0, 0, found);
  if (r == -1) return -1;
  while (r == 0) {
    if (out) copy_cut(out, found[0], ESYS_DATA_SIZE);
    r = search_from(id, &cursor, key, 0, 0, 0, found);
  }
  return 0;
}

int32_t CFU_init_QueryFileData2(int32_t id, const char* key, int32_t index, char* out) {
  if (out) out[0] = '\0';
  int32_t cursor = 0;
  esys_values found;
  for (int32_t k = 0; k <= index; ++k) {
    const int32_t r = search_from(id, &cursor, key, 0, 0, 0, found);
    if (r == -1) return -1;
    if (r != 0) return k == 0 ? -2 : -3;
  }
  if (out) copy_cut(out, found[0], ESYS_DATA_SIZE);
  return 0;
}

int32_t CFU_init1_ChangeData(int32_t mode, const char* value, esys_values out) {
  if (!out) return 0;
  clear_values(out);
  if (mode != 1 || !value) return 0;
  char part[ESYS_DATA_SIZE];
  int32_t len = my_strtok(value, ",", part);
  for (int32_t slot = 0; len >= 0 && slot < ESYS_VALUES; ++slot) {
    copy_cut(out[slot], part, ESYS_DATA_SIZE);
    len = my_strtok(nullptr, ",", part);
  }
  return 0;
}

int32_t CFU_init1_GetDefaultData(const char (*defaults)[ESYS_DEFAULT_SIZE], int32_t count, esys_values out) {
  if (!out) return 0;
  clear_values(out);
  if (!defaults) return 0;
  for (int32_t i = 0; i < count && i < ESYS_VALUES; ++i) {
    char text[ESYS_DEFAULT_SIZE + 1];
    std::memcpy(text, defaults[i], ESYS_DEFAULT_SIZE);
    text[ESYS_DEFAULT_SIZE] = '\0';
    copy_cut(out[i], text, ESYS_DATA_SIZE);
  }
  return 0;
}

int32_t my_strtok(const char* text, const char* separators, char* part) {
  if (text) {
    copy_cut(CFU_SEARCH.tok_text, text, sizeof CFU_SEARCH.tok_text);
    CFU_SEARCH.tok_pos = 0;
    CFU_SEARCH.tok_done = 0;
  }
  if (part) part[0] = '\0';
  if (CFU_SEARCH.tok_done) return -1;
  const char* seps = separators ? separators : "";
  const char* start = CFU_SEARCH.tok_text + CFU_SEARCH.tok_pos;
  const size_t len = std::strcspn(start, seps);
  if (part) {
    std::memcpy(part, start, len);
    part[len] = '\0';
  }
  if (start[len] == '\0')
    CFU_SEARCH.tok_done = 1;
  else
    CFU_SEARCH.tok_pos += int32_t(len) + 1;
  return int32_t(len);
}

int32_t CFU_init_InitSystemFile(int32_t id, const esys_db* table, int32_t count) {
  if (!table) return 0;
  for (int32_t e = 0; e < count; ++e) {
    const esys_db& entry = table[e];
    esys_values block;
    clear_values(block);
    int32_t cursor = 0;
    esys_values found;
    const int32_t first =
        search_from(id, &cursor, entry.Keyword, entry.Spacecut_flag, entry.Change_flag, entry.Split_flag, found);
    if (first != 0) {
      CFU_init1_GetDefaultData(entry.Data, entry.Data_num, block);
    } else {
      int32_t r = first;
      while (r == 0) {
        std::memcpy(block, found, sizeof block);
        r = search_from(id, &cursor, entry.Keyword, entry.Spacecut_flag, entry.Change_flag, entry.Split_flag,
                        found);
      }
    }
    if (entry.Call_back) entry.Call_back(1, block);
  }
  return 0;
}

int32_t CFU_init_ReInitSystemFile(int32_t id, const esys_db* table, int32_t count) {
  if (!table) return 0;
  for (int32_t e = 0; e < count; ++e) {
    const esys_db& entry = table[e];
    if (entry.Instantly_flag != 1) continue;
    int32_t cursor = 0;
    esys_values block;
    int32_t r =
        search_from(id, &cursor, entry.Keyword, entry.Spacecut_flag, entry.Change_flag, entry.Split_flag, block);
    if (r == -1) continue;
    if (r != 0) {
      CFU_init1_GetDefaultData(entry.Data, entry.Data_num, block);
      if (entry.Call_back) entry.Call_back(1, block);
      continue;
    }
    while (r == 0) {
      if (entry.Call_back) entry.Call_back(1, block);
      r = search_from(id, &cursor, entry.Keyword, entry.Spacecut_flag, entry.Change_flag, entry.Split_flag, block);
    }
  }
  return 0;
}
