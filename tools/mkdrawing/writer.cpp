// The drafting-file container of mkdrawing: preamble, 400-byte header record
// from the model's drawing-management values, free-header word, header and
// data areas (layout in mkdrawing.h), in either byte order.
//
// Reads the model being written (MD, MODEL, the word views, its DRMCM copy
// through the C_mltmi_drm* accessors); a big-endian file turns the model's
// areas into file order in place (C_dwgswap), so the model is closed here
// whatever happens. The files are written as vghost writes its outputs
// (host/output.h): under a temporary name, renamed when complete.
//
// Invariants:
//  1. w0 is the file's exact length, stored big-endian, with the top bit set
//     only for a little-endian file.
//  2. Numbers of the header record follow the file's byte order except
//     exisiz, dtuse and vwuse (never swapped) and dwgflg (always big-endian).
#include "mkdrawing.h"

#include "dwgfile.h"
#include "elmstore.h"
#include "idmlist.h"
#include "mltmi.h"
#include "outcome.h"
#include "output.h"
#include "printable.h"
#include "report.h"
#include "subcore.h"
#include "vgk_guard.h"
#include "win/acpname.h"
#include "win/codepage.h"
#include "win/machinefault.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mkdrawing {
namespace {

constexpr size_t kPreamble = 20, kRecord = 400;

void put32(uint8_t* p, uint32_t v, bool little) {
  for (int i = 0; i < 4; ++i) p[little ? i : 3 - i] = uint8_t(v >> (8 * i));
}
void put_double(uint8_t* p, double d, bool little) {
  uint64_t u;
  std::memcpy(&u, &d, 8);
  for (int i = 0; i < 8; ++i) p[little ? i : 7 - i] = uint8_t(u >> (8 * i));
}
void put_text(uint8_t* p, const std::string& s, size_t width) {
  for (size_t i = 0; i < width; ++i) p[i] = i < s.size() ? uint8_t(s[i]) : ' ';
}

// Fills the model's drawing-management values of a new drawing.
bool set_drawing_values(int32_t mno, const std::string& name, const std::string& title) {
  char pnfn[40] = {};
  std::memset(pnfn, ' ', 20);
  const std::string name_kept = code_page_prefix(name, 20);
  std::memcpy(pnfn, name_kept.data(), name_kept.size());
  int32_t dwgtyp = 0;
  std::memcpy(&dwgtyp, "30\0\0", 4);
  char stat[2] = {' ', ' '};
  char flags[12] = {};
  char text[100];
  std::memset(text, ' ', sizeof text);
  const std::string title_kept = code_page_prefix(title, sizeof text);
  std::memcpy(text, title_kept.data(), title_kept.size());
  char sec = '1', passwd[8];
  std::memset(passwd, ' ', sizeof passwd);
  int32_t plot_flags[2] = {0, 0};
  char label = 'N';
  double plot[11] = {0, 0, 1.0, 0, 1.0, 0, 0, 0, 0, 0, 0};  // pltscl and pltnot 1.0
  char form[40] = {};
  std::memset(form, ' ', 20);
  char user[8] = {'M', 'K', 'D', 'R', 'A', 'W', ' ', ' '};
  char time[4], date[8];
  std::memcpy(time, kLogTime, 4);
  std::memcpy(date, kLogDate, 8);
  char apid[3] = {0, 0x64, 0x00};
  char dwgflg[4] = {};
  return C_mltmi_drmatr(1, mno, pnfn, &dwgtyp, stat, flags) == 0 && C_mltmi_drmtxt(1, mno, text) == 0 &&
         C_mltmi_drmsec(1, mno, &sec, passwd) == 0 && C_mltmi_drmplt(1, mno, plot_flags, &label, plot, form) == 0 &&
         C_mltmi_drmlog(1, mno, 0, user, time, date, apid) == 0 &&
         C_mltmi_drmlog(1, mno, 1, user, time, date, apid) == 0 && C_mltmi_drmflg(1, mno, dwgflg) == 0;
}

// The 400-byte header record from the model's values.
void header_record(int32_t mno, bool little, uint8_t* r) {
  std::memset(r, 0, kRecord);
  char pnfn[40], stat[2], flags[12], text[100], sec = 0, passwd[8], label = 0, form[40];
  char user[8], time[4], date[8], apid[3], dwgflg[4];
  int32_t dwgtyp = 0, plot_flags[2] = {};
  double plot[11] = {};
  (void)C_mltmi_drmatr(0, mno, pnfn, &dwgtyp, stat, flags);
  (void)C_mltmi_drmtxt(0, mno, text);
  (void)C_mltmi_drmsec(0, mno, &sec, passwd);
  (void)C_mltmi_drmplt(0, mno, plot_flags, &label, plot, form);
  (void)C_mltmi_drmflg(0, mno, dwgflg);
  put_text(r + 0, "MKDRAW", 8);                      // usernm
  std::memcpy(r + 8, passwd, 8);                      // passwd
  std::memcpy(r + 20, pnfn, 40);                      // idxpfn
  std::memcpy(r + 60, &dwgtyp, 4);                    // dwgtyp "30"
  r[64] = uint8_t(label);                             // idxflg: plot label, security
  r[65] = uint8_t(sec);
  std::memcpy(r + 66, stat, 2);                       // drmydm
  std::memcpy(r + 68, flags, 12);                     // compatibility flags, log marks 10-11
  for (int kind = 0; kind < 2; ++kind) {
    (void)C_mltmi_drmlog(0, mno, kind, user, time, date, apid);
    const size_t at = kind == 0 ? 184 : 204;
    std::memcpy(r + at, user, 8);
    std::memcpy(r + at + 8, time, 4);
    std::memcpy(r + at + 12, date, 8);
    r[78 + kind] = uint8_t(apid[0]);
    r[80 + 2 * kind] = uint8_t(apid[1]);
    r[81 + 2 * kind] = uint8_t(apid[2]);
  }
  std::memcpy(r + 84, text, 100);                     // txtar1
  put32(r + 224, uint32_t(plot_flags[0]), little);    // pltflg
  put32(r + 228, uint32_t(plot_flags[1]), little);    // plt000
  for (int k = 0; k < 11; ++k) put_double(r + 232 + 8 * k, plot[k], little);
  std::memcpy(r + 320, form, 40);                     // pltpfn
  uint32_t flg = 0;
  std::memcpy(&flg, dwgflg, 4);
  put32(r + 368, flg, false);                         // dwgflg: always big-endian
}

}  // namespace

bool write_model(int32_t mno, const Options& opt, std::vector<uint8_t>* out, std::string* error) {
  auto fail = [&](const char* what) {
    if (error) *error = what;
    (void)C_mltmi_miclos(mno);
    return false;
  };
  if (C_mltmi_micrnt(mno) != 0) return fail("the model is not open");
  const std::string name = !opt.name.empty() ? opt.name : (opt.bulk ? "BULK" : opt.texts ? "TEXTS" : opt.notes ? "NOTES" : kSampleName);
  const std::string title = !opt.title.empty() ? opt.title
                            : opt.bulk ? "GENERATED DRAWING OF LINES AND ARCS"
                                       : kSampleTitle;
  if (!set_drawing_values(mno, name, title)) return fail("the drawing values could not be set");

  const int32_t munint = MODEL.munint, mdatao = MODEL.mdatao, mfree = MODEL.mfree;
  const uint64_t hbytes = uint64_t(munint - 1) * 4, dbytes = uint64_t(mdatao - 1) * 4;
  // Application-data area: its length word, the pair {length, id} of
  // record 100, the record's bytes.
  std::vector<uint8_t> raster;
  if (!raster_record(opt, &raster)) return fail("the raster image could not be coded");
  const uint64_t aplsiz = raster.empty() ? 0 : 4 + 8 + raster.size();
  const uint64_t total = kPreamble + kRecord + 4 + hbytes + dbytes + aplsiz;
  if (munint < 1 || mdatao < 1 || total > 0x7FFFFFFFu) return fail("the drawing is too large for one file");
  if (uint64_t(MD4H.len) * 4 < hbytes || uint64_t(MD4D.len) * 4 < dbytes) return fail("the model's areas are short");

  out->assign(size_t(total), 0);
  uint8_t* f = out->data();
  const bool le = opt.little;
  header_record(mno, le, f + kPreamble);
  // Native image -> big-endian file order.
  if (!le && C_dwgswap(2, munint, mdatao) < 0) return fail("out of memory");
  put32(f + 0, uint32_t(total) | (le ? 0x80000000u : 0u), false);
  put32(f + 4, uint32_t(kRecord), le);
  put32(f + 8, uint32_t(munint), le);
  put32(f + 12, uint32_t(mdatao), le);
  put32(f + 16, uint32_t(aplsiz), le);
  put32(f + kPreamble + kRecord, uint32_t(mfree), le);
  // The areas are in file order now: native words for a little-endian file.
  if (hbytes) std::memcpy(f + kPreamble + kRecord + 4, MD4H.base, size_t(hbytes));
  if (dbytes) std::memcpy(f + kPreamble + kRecord + 4 + hbytes, MD4D.base, size_t(dbytes));
  if (aplsiz) {
    uint8_t* a = f + kPreamble + kRecord + 4 + hbytes + dbytes;
    put32(a, 12, le);
    put32(a + 4, uint32_t(raster.size()), le);
    put32(a + 8, 100, le);
    std::memcpy(a + 12, raster.data(), raster.size());
  }
  (void)C_mltmi_miclos(mno);
  return true;
}

namespace {

// Forgets the machine's faults met so far: a write begins.
void forget_machine_faults() {
  vgw_clear_machine_fault();
  (void)vgk_take_fault(nullptr, 0);
  (void)C_subcore_msgflg(9);
}

// Whether memory ran out since the write began: memory that the kernel
// could not have (its memory flag), noted with the platform's record, or
// memory the platform noted (an entry that caught memory running out notes
// it as it records its fault, which is taken here). The kernel's builders
// say only that a part could not be stored.
bool memory_ran_out() {
  char fault[320] = "";
  (void)vgk_take_fault(fault, sizeof fault);
  if (C_subcore_msgflg(5) == 1) vgw_note_machine_fault(VGW_MACHINE_MEMORY, "");
  return vgw_machine_fault(nullptr, 0) == VGW_MACHINE_MEMORY;
}

// The machine's cause of a failure, with what to do, or "" when it had none
// (the failure is then the drawing's or the name's): the errno `error` of
// the call that failed (memory, open files, disk space), memory that ran
// out, or another fault the platform noted since the write began. Memory is
// never said as a fault of the drawing's parts.
std::string machine_words(int error) {
  vgw_note_machine_fault(vgw_errno_machine_cause(error), "");
  (void)memory_ran_out();
  return vghost::machine_cause().words;
}

// Says a failure in *error (when given): `head` ("cannot write X: ", or
// "" for a drawing that could not be built) and the machine's cause where it
// had one (machine_words, `e` the errno of the call that failed), else
// `head` and `words`; an output's own words (`output_words`), which say
// open files and disk space with what to do, stand but for memory. false.
bool failed(std::string* error, const std::string& head, const std::string& words, int e = 0,
            bool output_words = false) {
  const std::string machine = output_words && e != ENOMEM && !memory_ran_out() ? "" : machine_words(e);
  if (error) *error = head + (machine.empty() ? words : machine);
  return false;
}

// The drawing of `opt` written into `file`'s temporary, with the overlay
// table of `overlay_base` (the file's base name in the code page) when it
// has members; false with a message in *error.
bool write_one(vghost::PendingOutput& file, const Options& opt, const std::string& overlay_base,
               std::string* error) {
  std::string why;
  const int32_t m = build_model(opt, &why);
  if (m == 0) return failed(error, "", why);
  if (opt.overlay > 0) {
    const bool stored = add_overlay_table(overlay_base, opt.overlay);
    (void)C_mgqry_update(1);
    if (!stored) {
      (void)C_mltmi_miclos(m);
      return failed(error, "", "the overlay table could not be stored");
    }
  }
  std::vector<uint8_t> bytes;
  if (!write_model(m, opt, &bytes, &why)) return failed(error, "", why);
  // Where memory ran out, a builder may have gone on without the part it
  // could not store: the drawing would lack it, so it is not written.
  if (memory_ran_out()) return failed(error, "", "");
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.file()) != bytes.size() || std::fflush(file.file()) != 0) {
    const int e = errno;
    return failed(error, "cannot write " + file.path() + ": ", file.why_not_opened(e), e, true);
  }
  return true;
}

// Whether the file open on `fd` is member `k` of the parent `base` (code
// page) as write_drawing writes it: a drafting file whose header record
// holds the member's name and title, padded with blanks.
bool is_member_written_for(int fd, const std::string& base, int32_t k) {
  uint8_t head[kPreamble + kRecord];
  size_t got = 0;
  for (ssize_t n; got < sizeof head && (n = pread(fd, head + got, sizeof head - got, off_t(got))) > 0;)
    got += size_t(n);
  if (got < sizeof head) return false;
  const auto holds = [&](size_t at, size_t width, const std::string& text) {
    uint8_t want[kRecord];
    put_text(want, text, width);
    return text.size() <= width && std::memcmp(head + at, want, width) == 0;
  };
  const uint32_t record_be = uint32_t(head[4]) << 24 | uint32_t(head[5]) << 16 | uint32_t(head[6]) << 8 | head[7];
  const uint32_t record_le = uint32_t(head[7]) << 24 | uint32_t(head[6]) << 16 | uint32_t(head[5]) << 8 | head[4];
  return (record_be == kRecord || record_le == kRecord) && holds(kPreamble + 20, 20, overlay_member_name(base, k)) &&
         holds(kPreamble + 84, 100, overlay_member_title(base, k));
}

// The refusal of a member's name `path` where something stands that is no
// plain file.
std::string no_plain_file(const std::string& path) {
  return "cannot write " + path +
         ": it is no plain file, and an overlay member is written only as a file of its own; nothing was written";
}

// Why the member `k` of the parent `base` may not be written to `file`
// (opened), or "": a file under its name is replaced only when it is that
// member as an earlier run wrote it (that the user may write it, the outputs'
// own rule has asked already). Anything else (another drawing, a
// colleague's file, one that cannot be read, a pipe or a device) was never
// this parent's to replace.
std::string member_refusal(const vghost::PendingOutput& file, const std::string& parent, const std::string& base,
                           int32_t k) {
  const std::string head = "cannot write " + file.path() + ": ";
  int error = 0;
  const int fd = file.open_replaced(&error);
  if (fd < 0 && error == 0) return "";  // a new file
  const std::string which = "overlay member " + std::to_string(k) + " as mkdrawing wrote it for " + parent +
                            ", and a member replaces no other file; nothing was written";
  if (fd < 0) {
    if (const std::string machine = machine_words(error); !machine.empty()) return head + machine;
    return head + "it cannot be read (" + std::strerror(error) + "), so nothing shows that it is " + which;
  }
  const bool member = is_member_written_for(fd, base, k);
  close(fd);
  return member ? "" : head + "it is not " + which;
}

}  // namespace

std::string code_page_prefix(const std::string& text, size_t bytes) {
  size_t n = 0;
  while (n < text.size()) {
    const size_t step = IsDBCSLeadByte(static_cast<BYTE>(text[n])) && n + 1 < text.size() ? 2 : 1;
    if (n + step > bytes) break;
    n += step;
  }
  return text.substr(0, n);
}

std::string base_name(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = base.find_last_of('.');
  return dot == std::string::npos ? base : base.substr(0, dot);
}

std::string output_name_refusal(const std::string& path) {
  std::string acp;
  if (!vgw::acp_from_utf8(path, &acp)) return vgw::unrepresentable_name_message(path, vgw::NameOf::new_file);
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = path.substr(folder.size()), base = base_name(path);
  const std::string extension = name.substr(base.size());
  // A folder's name ("/", "out/", ".", ".."): no file name to advise from.
  // A name advised is given as it is typed to a shell.
  if (name.empty() || name == "." || name == "..")
    return path + ": names a folder, not a file; name a file in it, for example " +
           vghost::shell_word((name.empty() ? folder : path + "/") + "drawing.VGD");
  if (strcasecmp(extension.c_str(), ".VGD") != 0)
    return path + ": the import opens only files named *.VGD (vghost finds its importer by the extension" +
           (extension.empty() ? std::string() : ", not " + extension) + "); name it " +
           vghost::shell_word(folder + (base.empty() ? name : base) + ".VGD");
  if (!base.empty() && base.back() == ' ') {
    const std::string kept = base.substr(0, base.find_last_not_of(' ') + 1);
    return path + ": the name ends in a blank before its extension, and the drawing store drops blanks at the "
                  "end of a name, so the import would not find the drawing; name it without the blank (" +
           vghost::shell_word(folder + kept + extension) + ")";
  }
  if (name.find('\\') != std::string::npos)
    return path + ": the name holds a backslash, which the import takes for a folder separator; name it without "
                  "a backslash";
  // The whole name as the import gets it, the working folder's too: it must
  // open the very file written.
  std::string absolute = path, opened;
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd)) absolute = std::string(cwd) + "/" + path;
  }
  return vgw::name_refusal(absolute, path, &opened, vgw::NameOf::new_file);
}

int write_drawing(const std::string& path, const Options& opt, std::string* error,
                  std::string* wrote, std::vector<std::string>* notices) {
  forget_machine_faults();
  if (std::string refusal = output_name_refusal(path); !refusal.empty()) {
    if (error) *error = refusal;
    return 2;
  }
  std::string base;  // the parent's base name as the drawing holds it
  (void)vgw::acp_from_utf8(base_name(path), &base);
  for (int32_t k = 1; k <= opt.overlay; ++k) {
    const std::string member = overlay_member_name(base, k);
    if (member.size() > kOverlayNameChars) {
      if (error)
        *error = path + ": its overlay members would be named after it (" + vgw::utf8_from_acp(member) + "), " +
                 std::to_string(member.size()) + " bytes in code page " + std::to_string(GetACP()) +
                 ", and the overlay table holds a member's name in " + std::to_string(kOverlayNameChars) +
                 " bytes; name it with at most " + std::to_string(kOverlayNameChars - (member.size() - base.size())) +
                 " bytes before its extension";
      return 2;
    }
    if (idm_overlay_name_refusal(member.c_str(), member.size()) != 0) {
      if (error)
        *error = path + ": its overlay members would be named after it (" + vgw::utf8_from_acp(member) +
                 "), and the import refuses a member name with ':' or '..'; name it without them";
      return 2;
    }
  }
  // Every file's temporary is made before anything is built: a folder that
  // is missing or cannot be written is said at once.
  std::vector<std::unique_ptr<vghost::PendingOutput>> files;
  std::vector<Options> drawings;
  // A member is written only as a file of its own: what stands at its name
  // and is no plain file (a pipe would hold the open until a reader came) is
  // refused before anything opens it.
  auto pending = [&](const std::string& name, const Options& o, bool member) {
    files.push_back(std::make_unique<vghost::PendingOutput>(name, member));
    drawings.push_back(o);
    errno = 0;
    const bool opened = files.back()->open() != nullptr;
    const int e = errno;
    // What earlier runs left beside it is said whether it opens or not.
    if (notices && !files.back()->notice().empty()) notices->push_back(files.back()->notice());
    if (opened) return true;
    if (!files.back()->refused_as_no_file())
      return failed(error, "cannot create " + name + ": ", files.back()->why_not_opened(e), e, true);
    if (error) *error = no_plain_file(name);
    return false;
  };
  if (!pending(path, opt, false)) return 1;
  const size_t slash = path.find_last_of('/'), dot = path.find_last_of('.');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string extension = path.substr(dot);  // ".VGD" in some letter case
  for (int32_t k = 1; k <= opt.overlay; ++k) {
    if (k == opt.overlay_missing) continue;
    Options member;
    member.little = opt.little;
    member.bulk = true;
    member.lines = 10 * k;
    member.arcs = k;
    member.name = overlay_member_name(base, k);
    member.title = overlay_member_title(base, k);
    // The import looks the member up by its name in the code page.
    const std::string name = folder + vgw::utf8_from_acp(member.name) + extension;
    if (!pending(name, member, true)) return 1;
    if (std::string refusal = member_refusal(*files.back(), path, base, k); !refusal.empty()) {
      if (error) *error = std::move(refusal);
      return 1;
    }
  }
  for (size_t i = 0; i < files.size(); ++i)
    if (!write_one(*files[i], drawings[i], base, error)) return 1;
  // The line that names them is made before the commits: nothing may fail
  // once the files are there.
  std::string line;
  if (files.size() > 1) {
    line = "mkdrawing: wrote " + files[0]->path() + " and its overlay members ";
    for (size_t i = 1; i < files.size(); ++i) line += (i == 1 ? "" : ", ") + files[i]->path();
    line = vghost::printable(line, vghost::is_terminal(stdout)) + "\n";
  }
  // The members first: the parent never lists a member that is not there
  // (unless asked to).
  for (size_t i = files.size(); i-- > 0;) {
    errno = 0;
    if (!files[i]->commit()) {
      const int e = errno;
      failed(error, "cannot write " + files[i]->path() + ": ", files[i]->why_not_opened(e), e, true);
      return 1;
    }
  }
  if (wrote) wrote->swap(line);
  return 0;
}

}  // namespace mkdrawing
