// Queue request files: opening with retries on a busy file, the buffered
// line reader with one line of push-back, the entry parsers of the two
// formats, the window block and the window sort.
//
// Invariants:
//   1. A buffer holds only lines with something besides blanks; a fill reads
//      on past blank lines until it keeps a line or meets the real end, so
//      blank lines never end reading early.
//   2. A line pushed back across a buffer change is handed out again before
//      anything else, the end of the file included.
//   3. Host, directory and file name are written only within their fields;
//      a longer part is a format error.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "batch_int.h"
#include "que.h"
#include "subcore.h"
#include "syscode.h"

namespace {

// Reads a queue request file entry by entry, in one of two line formats that the first entry
// settles for the whole file. QUE_que_GetQueue drives the work: GetDraw takes one line and expands
// it into a drawing or a file, and in the keyword format GetWindow then collects windows until the
// block closes or the next entry begins. Lines come from GetLine, which alternates between two
// buffers in the handle; the one just left stays intact so that Rewind can step back into it.
// Position, format and error state live in the handle from FileOpen to FileClose.
constexpr double kDegree = 0.0174532925199433;

// Block is 1 or 2 once reading has begun. While it is 0 the index would lie before the array, so
// GetLine and Rewind deal with 0 before they come here.
que_buffer& current(que_handle* h) { return h->Buffer[h->Block - 1]; }
que_buffer& other(que_handle* h) { return h->Buffer[2 - h->Block]; }

bool blank_line(const char* s) { return s[std::strspn(s, " ")] == '\0'; }

// Fills b with up to five non-blank lines. 0, or 13 on a read error.
int32_t fill(que_handle* h, que_buffer& b) {
  b.NumLine = 0;
  b.CrntLine = 0;
  while (b.NumLine < QUE_BUFFER_LINES) {
    char* line = b.ReadBuf[b.NumLine];
    const int32_t rc = vgk_batch_getline(h->sFile, line, QUE_LINE_MAX + 1);
    if (rc == -1) {
      // Lines kept so far remain in the buffer, so the end is only noted here; GetLine reports it
      // after they are used up.
      h->EofFlag = 1;
      return QUE_OK;
    }
    if (rc != 0) return QUE_READ_ERROR;
    // A blank line is not counted, so the next read overwrites the same place.
    if (!blank_line(line)) ++b.NumLine;
  }
  return QUE_OK;
}

bool starts_with(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// Copies n bytes of s into a field of `size` bytes; false when it does not fit.
bool put_field(char* field, size_t size, const char* s, size_t n) {
  if (n > size - 1) return false;
  std::memcpy(field, s, n);
  field[n] = '\0';
  return true;
}

// Copies a text, trimmed at both ends, cut to max characters.
void trimmed_cut(char* field, const char* s, size_t n, size_t max) {
  while (n > 0 && *s == ' ') ++s, --n;
  while (n > 0 && s[n - 1] == ' ') --n;
  // The outer blanks go before the cut so that they use up no width: "  ABCDE" cut to 4 gives
  // "ABCD". The field needs max + 1 bytes.
  if (n > max) n = max;
  std::memcpy(field, s, n);
  field[n] = '\0';
  QUE_que1_RemoveBlank_B(field);  // a cut may end in blanks
}

// The text between the first "(" and the last ")" (length out), or null.
const char* inner(const char* line, size_t* len) {
  const int32_t open = QUE_que1_FindChar(line, "(");
  const int32_t close = QUE_que1_FindChar_B(line, ")");
  // Positions count from 1, so line + open is already the character after "(". In "X(AB)" open is
  // 2, close is 5 and the length is 2. An empty pair gives length 0, not null.
  if (open == 0 || close <= open) return nullptr;
  *len = size_t(close - open - 1);
  return line + open;
}

// Copies the text between the parentheses of `line` into `text`; false when
// there are none or the text is longer than a line.
bool inner_text(const char* line, char (&text)[QUE_LINE_SIZE]) {
  size_t len = 0;
  const char* s = inner(line, &len);
  if (!s || len > QUE_LINE_MAX) return false;
  std::memcpy(text, s, len);
  text[len] = '\0';
  return true;
}

int32_t format_error(que_handle* h) {
  // The flag is not cleared again here: after one format error QUE_que_GetQueue refuses every
  // further call on this handle.
  h->FmtFlag = 1;
  return QUE_FORMAT_ERROR;
}

bool parse_real(const char* s, double* out) {
  char* end = nullptr;
  // strtod reports a value out of range only through errno and does not reset it, so an older
  // error would otherwise be taken for one of this number.
  errno = 0;
  *out = std::strtod(s, &end);
  if (end == s || errno == ERANGE) return false;
  return end[std::strspn(end, " ")] == '\0';
}

}  // namespace

// ---- Text helpers --------------------------------------------------------------------------

char* QUE_que1_RemoveBlank_F(char* text) {
  const size_t skip = std::strspn(text, " ");
  // Source and target overlap, which rules out memcpy; the extra byte moves the terminator along.
  std::memmove(text, text + skip, std::strlen(text + skip) + 1);
  return text;
}

char* QUE_que1_RemoveBlank_B(char* text) {
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') --n;
  text[n] = '\0';
  return text;
}

// The positions (1-based) of set characters, single bytes only.
template <typename Visit>
static void scan(const char* text, const char* set, Visit visit) {
  for (int32_t i = 0; text[i]; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Both bytes of a double-byte character are skipped, because in Shift-JIS the second byte can
    // have the value of a backslash and would be taken for a separator.
    if (SYS_code_sjischk(c) && text[i + 1]) {
      ++i;
      continue;
    }
    if (std::strchr(set, c)) {
      if (!visit(i + 1)) return;
    }
  }
}

int32_t QUE_que1_FindChar(const char* text, const char* set) {
  int32_t found = 0;
  // The comma expression stores the position and yields false, which ends the scan at the first
  // match.
  scan(text, set, [&](int32_t pos) { return found = pos, false; });
  return found;
}

int32_t QUE_que1_FindChar_B(const char* text, const char* set) {
  int32_t found = 0;
  // Yields true to go on, so the last match remains. The search runs forward because going
  // backward it could not tell the second byte of a pair from a single one.
  scan(text, set, [&](int32_t pos) { return found = pos, true; });
  return found;
}

int32_t QUE_que1_CountChar(const char* text, const char* set) {
  int32_t count = 0;
  scan(text, set, [&](int32_t) { return ++count, true; });
  return count;
}

char* QUE_que1_UpperShift(char* text) {
  for (char* c = text; *c; ++c)
    if (*c >= 'a' && *c <= 'z') *c = char(*c - 'a' + 'A');
  return text;
}

// ---- Handle and lines ----------------------------------------------------------------------

que_handle* QUE_que1_FileOpen(const char* path, int32_t mode) {
  if (!path || (mode != 1 && mode != 2)) return nullptr;
  if (mode == 2 && SYS_file_dspace(path, 0) < 512.0) return nullptr;
  auto* h = static_cast<que_handle*>(C_subcore_malloc(int32_t(sizeof(que_handle))));
  if (!h) return nullptr;
  // Zeros are the start state the readers rely on: Block 0 for nothing read, Mode 0 for a format
  // not yet known, and no flag set.
  std::memset(h, 0, sizeof *h);
  for (int32_t attempt = 0; attempt < 20; ++attempt) {
    h->sFile = SYS_file_open(path, mode == 1 ? "r" : "ws", 0);
    if (h->sFile) return h;
    const int32_t err = SYS_file_error();
    // Only these two errors are waited out. With 20 attempts and 500 ms after each, the caller can
    // be blocked for about 10 seconds before it gets null.
    if (err != SYS_FERR_PERM && err != SYS_FERR_BUSY) break;
    Sleep(500);
  }
  C_subcore_free(h);
  return nullptr;
}

int32_t QUE_que1_FileClose(que_handle* handle) {
  if (!handle) return QUE_OK;
  // When the close fails the handle is not freed and stays with the caller.
  if (handle->sFile && SYS_file_close(handle->sFile) != 0) return QUE_CLOSE_ERROR;
  C_subcore_free(handle);
  return QUE_OK;
}

que_handle* QUE_que_FileOpen(const char* path, int32_t mode) { return QUE_que1_FileOpen(path, mode); }
int32_t QUE_que_FileClose(que_handle* handle) { return QUE_que1_FileClose(handle); }

// The caller's line needs QUE_LINE_SIZE bytes, since a whole buffer line is copied whatever the
// length of its text.
int32_t QUE_que1_GetLine(que_handle* h, char* line) {
  if (!h || !h->sFile) return QUE_NO_FILE;
  if (h->Block == 0) {
    h->Block = 1;
    if (fill(h, current(h)) != QUE_OK) return QUE_READ_ERROR;
  }
  if (current(h).CrntLine >= current(h).NumLine) {
    if (h->RewindFlag) {  // the pushed-back line waits in the other buffer
      h->RewindFlag = 0;
      h->Block = 3 - h->Block;
    } else {
      // Tested only after the rewind case, so that a line pushed back after the end was met is
      // still delivered, along with the unread lines of the buffer behind it.
      if (h->EofFlag) return QUE_EOF;
      h->Block = 3 - h->Block;
      if (fill(h, current(h)) != QUE_OK) return QUE_READ_ERROR;
    }
    // A fill can end without a line when only blank lines were left, and a return from a rewind
    // can lead to such an empty buffer.
    if (current(h).CrntLine >= current(h).NumLine) return QUE_EOF;
  }
  que_buffer& b = current(h);
  std::memcpy(line, b.ReadBuf[b.CrntLine++], QUE_LINE_SIZE);
  return QUE_OK;
}

int32_t QUE_que1_Rewind(que_handle* h) {
  if (!h || h->Block == 0) return QUE_READ_ERROR;
  if (current(h).CrntLine > 0) {
    --current(h).CrntLine;
    return QUE_OK;
  }
  // With RewindFlag set the other buffer holds the later lines, so stepping into it would go
  // forward instead of back.
  if (other(h).CrntLine == 0 || h->RewindFlag) return QUE_READ_ERROR;
  --other(h).CrntLine;
  // The other buffer holds the line; this one stays as it is, to be used
  // again after it.
  h->Block = 3 - h->Block;
  h->RewindFlag = 1;
  return QUE_OK;
}

// ---- Entries ---------------------------------------------------------------------------------

int32_t QUE_que_ExpandDraw1(const char* line, que_draw* d) {
  const size_t len = std::strlen(line);
  // The columns are fixed: volume 1 to 4, group 6 to 9, user 11 to 16 and drawing 18 to 37, with
  // separators at 5, 10 and 17. Hence 37 characters are the least a line can have.
  if (len < 37) return QUE_FORMAT_ERROR;
  auto sep_ok = [&](size_t col, char c) { return line[col - 1] == c || line[col - 1] == ' '; };
  if (!sep_ok(5, ':') || !sep_ok(10, ',') || !sep_ok(17, ':')) return QUE_FORMAT_ERROR;
  if (len > 37 && !sep_ok(38, ':')) return QUE_FORMAT_ERROR;
  trimmed_cut(d->Volume, line, 4, 4);
  trimmed_cut(d->Group, line + 5, 4, 4);
  trimmed_cut(d->User, line + 10, 6, 6);
  if (!d->Group[0]) std::strcpy(d->Group, "*");
  if (!d->User[0]) std::strcpy(d->User, "*");
  std::memcpy(d->Dwgid, line + 17, 20);
  d->Dwgid[20] = '\0';
  // Only the first character is replaced, so the field reads as "*" followed by 19 blanks and
  // keeps its full width, unlike Group and User.
  if (blank_line(d->Dwgid)) d->Dwgid[0] = '*';
  return QUE_OK;
}

int32_t QUE_que_ExpandDraw2(const char* line, que_draw* d) {
  size_t len = 0;
  const char* s = inner(line, &len);
  if (!s) return QUE_FORMAT_ERROR;
  const char* end = s + len;
  // Each search starts at the separator found before it, so the order ":" "," "/" is enforced, and
  // one missing separator makes all later ones null. "(VOL1:GRP,USER01/ABC)" gives VOL1, GRP,
  // USER01 and ABC.
  const char* colon = static_cast<const char*>(std::memchr(s, ':', len));
  const char* comma = colon ? static_cast<const char*>(std::memchr(colon, ',', size_t(end - colon))) : nullptr;
  const char* slash = comma ? static_cast<const char*>(std::memchr(comma, '/', size_t(end - comma))) : nullptr;
  if (!slash) return QUE_FORMAT_ERROR;
  trimmed_cut(d->Volume, s, size_t(colon - s), 4);
  trimmed_cut(d->Group, colon + 1, size_t(comma - colon - 1), 4);
  trimmed_cut(d->User, comma + 1, size_t(slash - comma - 1), 6);
  size_t id_len = size_t(end - slash - 1);
  if (!d->Volume[0] || !d->Group[0] || !d->User[0] || id_len == 0) return QUE_FORMAT_ERROR;
  // A longer drawing name is cut to 20 characters, not refused; a shorter one is padded with
  // blanks to the same width as in the column format.
  if (id_len > 20) id_len = 20;
  std::memset(d->Dwgid, ' ', 20);
  std::memcpy(d->Dwgid, slash + 1, id_len);
  d->Dwgid[20] = '\0';
  return QUE_OK;
}

// Needs 261 bytes for directory and 25 for file, terminators included. Without a separator the
// whole text is the file name and the directory stays empty.
int32_t QUE_que1_SeparatePath(const char* text, char* directory, char* file) {
  directory[0] = file[0] = '\0';
  int32_t at = QUE_que1_FindChar_B(text, "/");
  char kind = '/';
  if (at == 0) at = QUE_que1_FindChar_B(text, "\\"), kind = '\\';
  if (at == 0) at = QUE_que1_FindChar_B(text, ":"), kind = ':';
  if (at == 0) return put_field(file, 25, text, std::strlen(text)) ? QUE_OK : QUE_FORMAT_ERROR;

  const char* name = text + at;
  if (!put_field(file, 25, name, std::strlen(name))) return QUE_FORMAT_ERROR;
  size_t dir_len = size_t(at - 1);
  if (!put_field(directory, 261, text, dir_len)) return QUE_FORMAT_ERROR;
  const char* own = kind == '/' ? "/" : "\\";
  // Dropping the last separator would turn "C:\A.DWG" into "C:", which is not the root directory,
  // so it becomes "C:\" again. "C:\X\A.DWG" gives "C:\X", which still holds a backslash and stays
  // as it is.
  if (QUE_que1_FindChar(directory, own) == 0) {  // the only separator of its kind: keep one
    if (dir_len + 1 > 260) return QUE_FORMAT_ERROR;
    directory[dir_len] = own[0];
    directory[dir_len + 1] = '\0';
  }
  return QUE_OK;
}

int32_t QUE_que_ExpandDraw3(const char* line, que_file* f) {
  char text[QUE_LINE_SIZE];
  if (!inner_text(line, text)) return QUE_FORMAT_ERROR;

  const int32_t colons = QUE_que1_CountChar(text, ":");
  const bool backslash = QUE_que1_FindChar(text, "\\") != 0;
  const bool slash = QUE_que1_FindChar(text, "/") != 0;
  const char* rest = text;
  // One colon beside a backslash is taken for a drive, so "C:\D\A" has no host. "HOST:C:\D\A" has
  // two colons and "HOST:/d/a" has a colon beside a slash; in both, the text before the first
  // colon is the host.
  if (!((backslash && colons <= 1) || (slash && colons == 0))) {
    const int32_t colon = QUE_que1_FindChar(text, ":");
    if (colon <= 1) return QUE_FORMAT_ERROR;  // no host, or an empty one
    char host[QUE_LINE_SIZE];
    std::memcpy(host, text, size_t(colon - 1));
    host[colon - 1] = '\0';
    QUE_que1_RemoveBlank_B(QUE_que1_RemoveBlank_F(host));
    if (!host[0] || !put_field(f->Host, sizeof f->Host, host, std::strlen(host))) return QUE_FORMAT_ERROR;
    rest = text + colon;
  }
  char dir[261], file[25];
  if (QUE_que1_SeparatePath(rest, dir, file) != QUE_OK) return QUE_FORMAT_ERROR;
  QUE_que1_RemoveBlank_B(QUE_que1_RemoveBlank_F(dir));
  QUE_que1_RemoveBlank_B(file);
  std::strcpy(f->Direct, dir);
  std::strcpy(f->Fileid, file);
  return QUE_OK;
}

int32_t QUE_que_ExpandWindow(const char* line, que_window* w) {
  char text[QUE_LINE_SIZE];
  if (!inner_text(line, text)) return QUE_FORMAT_ERROR;
  double v[9];
  char* item = text;
  for (int32_t i = 0; i < 9; ++i) {
    char* comma = std::strchr(item, ',');
    // The first eight items must end at a comma and the ninth must not, so exactly nine values
    // pass.
    if ((i < 8) != (comma != nullptr)) return QUE_FORMAT_ERROR;
    if (comma) *comma = '\0';
    QUE_que1_RemoveBlank_B(QUE_que1_RemoveBlank_F(item));
    if (!item[0] || !parse_real(item, &v[i])) return QUE_FORMAT_ERROR;
    item = comma ? comma + 1 : item;
  }
  // The range is tested before the conversion, because converting a double outside the range of
  // int32_t is undefined. A fraction is dropped: 3.7 becomes 3.
  if (v[0] < -2147483648.0 || v[0] > 2147483647.0) return QUE_FORMAT_ERROR;
  w->VudetNo = int32_t(v[0]);
  w->Xpxl = v[1];
  w->Ypxl = v[2];
  w->Width = v[3];
  w->Height = v[4];
  w->Xpos = v[5];
  w->Ypos = v[6];
  w->Scale = v[7];
  // The angle is given in degrees and kept in radians: 90 becomes about 1.5708.
  w->Angle = v[8] * kDegree;
  return QUE_OK;
}

int32_t QUE_que_GetDraw(que_handle* h, int32_t* kind, que_draw* draw, que_file* file) {
  std::memset(draw, 0, sizeof *draw);
  std::memset(file, 0, sizeof *file);
  char line[QUE_LINE_SIZE];
  if (const int32_t rc = QUE_que1_GetLine(h, line); rc != QUE_OK) return rc;
  char upper[QUE_LINE_SIZE];
  std::memcpy(upper, line, sizeof upper);
  QUE_que1_UpperShift(upper);

  int32_t rc;
  if (starts_with(upper, "VG_MODEL") || starts_with(upper, "VG_FILE")) {
    const bool model = starts_with(upper, "VG_MODEL");
    *kind = model ? QUE_KIND_DRAW : QUE_KIND_FILE;
    if (h->Mode == 1) return format_error(h);
    h->Mode = 2;
    // A drawing is expanded from the upper-case copy, but a file from the line as read, so that
    // host, directory and file name keep their case.
    rc = model ? QUE_que_ExpandDraw2(upper, draw) : QUE_que_ExpandDraw3(line, file);
  } else {
    *kind = QUE_KIND_DRAW;
    // The first entry sets Mode for the whole file; an entry of the other format after it is a
    // format error.
    if (h->Mode == 2) return format_error(h);
    h->Mode = 1;
    rc = QUE_que_ExpandDraw1(upper, draw);
  }
  if (rc != QUE_OK) return format_error(h);

  if (h->Mode == 2) {
    const int32_t open = QUE_que1_FindChar_B(line, "{");
    const int32_t close = QUE_que1_FindChar_B(line, "}");
    const int32_t paren = QUE_que1_FindChar_B(line, ")");
    // Only a brace behind the last ")" opens the window block on the entry line. A line ending in
    // "{}" sets both flags, so GetWindow returns at once without reading.
    if (open > paren) {
      h->wsFlag = 1;
      if (close > paren) {
        if (close < open) return format_error(h);
        h->weFlag = 1;
      }
    }
  }
  return QUE_OK;
}

int32_t QUE_que_GetWindow(que_handle* h, int32_t* count, que_window* windows) {
  char line[QUE_LINE_SIZE];
  while (!h->weFlag) {
    const int32_t rc = QUE_que1_GetLine(h, line);
    // An end of file inside an open block is passed on as QUE_EOF; before any block it only means
    // that the last entry has no windows.
    if (rc == QUE_EOF) return h->wsFlag ? QUE_EOF : QUE_OK;
    if (rc != QUE_OK) return rc;
    QUE_que1_RemoveBlank_B(QUE_que1_RemoveBlank_F(line));
    if (starts_with(line, "VG_MODEL") || starts_with(line, "VG_FILE")) {
      // This line belongs to the next entry, so it goes back for the next GetDraw to read.
      QUE_que1_Rewind(h);
      return QUE_OK;
    }
    if (!h->wsFlag) {
      if (line[0] != '{' || QUE_que1_CountChar(line, "{") != 1) return format_error(h);
      line[0] = ' ';
      QUE_que1_RemoveBlank_F(line);
      h->wsFlag = 1;
      // A line with nothing but the brace is used up here; anything after the brace is handled as
      // a line of the block.
      if (!line[0]) continue;
    }
    const int32_t close = QUE_que1_FindChar(line, "}");
    const int32_t paren = QUE_que1_FindChar_B(line, ")");
    if (close != 0) {
      if (close < paren) return format_error(h);
      h->weFlag = 1;
      if (close == 1) return QUE_OK;
      // The closing brace is blanked and the rest of the line is still parsed, so a window in
      // front of it counts; weFlag then ends the loop.
      line[close - 1] = ' ';
    }
    char upper[QUE_LINE_SIZE];
    std::memcpy(upper, line, sizeof upper);
    QUE_que1_UpperShift(upper);
    // Windows beyond QUE_WINDOWS are passed over without being parsed, as are lines that do not
    // start with VG_WINDOW.
    if (starts_with(upper, "VG_WINDOW") && *count < QUE_WINDOWS) {
      if (QUE_que_ExpandWindow(line, &windows[*count]) != QUE_OK) return format_error(h);
      ++*count;
    }
  }
  return QUE_OK;
}

void QUE_que_SortWindow(int32_t count, que_window* windows) {
  // Sorts by ascending VudetNo, but equal numbers may change order: 2a, 2b, 1 becomes 1, 2b, 2a.
  for (int32_t i = 0; i + 1 < count; ++i)
    for (int32_t j = i + 1; j < count; ++j)
      if (windows[j].VudetNo < windows[i].VudetNo) {
        const que_window t = windows[i];
        windows[i] = windows[j];
        windows[j] = t;
      }
}

int32_t QUE_que_GetQueue(que_handle* h, int32_t* kind, que_draw* draw, que_file* file, int32_t* count,
                         que_window* windows) {
  if (!h || !h->sFile) return QUE_NO_FILE;
  if (h->FmtFlag) return QUE_FORMAT_ERROR;
  // The block flags belong to one entry and start anew, while Mode and FmtFlag hold for the whole
  // file.
  h->wsFlag = 0;
  h->weFlag = 0;
  *count = 0;
  if (const int32_t rc = QUE_que_GetDraw(h, kind, draw, file); rc != QUE_OK) return rc;
  if (h->Mode != 2) return QUE_OK;
  const int32_t rc = QUE_que_GetWindow(h, count, windows);
  // Runs even when GetWindow failed, so the windows counted up to then are in order as well.
  QUE_que_SortWindow(*count, windows);
  return rc;
}
