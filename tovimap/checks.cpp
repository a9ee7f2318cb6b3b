#include "tovimap/checks.h"

#include "common/path.h"

namespace tovimap {
namespace {

// A map that keeps its inputs never moves them; an archive folder there
// would be a setting that does nothing.
constexpr char kArchiveNeedsDelete[] =
    "A translation that keeps its input files archives nothing: keep them with --archive-folder \"\", or archive "
    "them with --delete-input.";

// The error and archive folders: a named one must exist (the run makes only
// the default error folder), and neither may be the input or output folder.
errs::Error CheckErrorAndArchiveFolders(fs::FileSystem* fs, const translate::Map& m) {
  if (!m.ErrorDir.empty()) {
    if (errs::Error err = CheckFolder(fs, kCaptionErrorFolder, m.ErrorDir)) return err;
  }
  if (!m.ArchiveDir.empty()) {
    if (!m.AutoDelete) return Captioned(kCaptionArchiveFolder, errs::InvalidArgument(kArchiveNeedsDelete));
    if (errs::Error err = CheckFolder(fs, kCaptionArchiveFolder, m.ArchiveDir)) return err;
  }
  if (errs::Error err = translate::CheckErrorFolderDiffers(fs, m)) {
    return usertexts::WithText(err, usertexts::kErrorFolderClash);
  }
  if (errs::Error err = translate::CheckArchiveFolderDiffers(fs, m)) {
    return usertexts::WithText(err, usertexts::kArchiveFolderClash);
  }
  return {};
}

// Where rows make documents, a combined cell splits at the combine
// separator, and the component separator stays inside composite values.
constexpr char kCombineSepAdvice[] = "give another with --combine-separator";

// A column of the opening segment can be mapped, or the rows can go back to
// one interchange each.
constexpr char kDocumentStartAdvice[] =
    "tovimap set ID INDEX --mapped maps one; --row-per-interchange makes every row an interchange";

}  // namespace

errs::Error Captioned(const char* caption, const errs::Error& err) {
  return errs::Error(err.kind(), std::string(caption) + " " + err.Message());
}

errs::Error CheckMandatory(const char* caption, const std::string& value) {
  if (value.empty()) return Captioned(caption, errs::InvalidArgument(usertexts::kMissingValue));
  return {};
}

errs::Error CheckFolder(fs::FileSystem* fs, const char* caption, const std::string& path) {
  if (errs::Error err = translate::CheckFolderExists(fs, path)) {
    return Captioned(caption, usertexts::WithText(err, usertexts::FolderCheckText(err)));
  }
  return {};
}

errs::Error CheckMapSettings(fs::FileSystem* fs, const translate::Map& m) {
  if (errs::Error err = CheckMandatory(kCaptionName, m.MapName)) return err;
  // A tab or line break would break `list` and the log lines.
  for (char c : m.MapName) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return errs::Errorf(errs::Kind::kInvalidArgument, "%s Control characters are not allowed.", kCaptionName);
    }
  }
  if (errs::Error err = CheckFolder(fs, kCaptionInput, m.InputDir)) return err;
  if (errs::Error err = CheckFolder(fs, kCaptionOutput, m.OutputDir)) return err;
  if (errs::Error err = CheckMandatory(kCaptionOutputFile, m.OutputFile)) return err;
  if (errs::Error err = translate::CheckOutputFileName(m.OutputFile)) return err;
  if (errs::Error err = translate::CheckFoldersDiffer(fs, m.InputDir, m.OutputDir)) {
    return usertexts::WithText(err, usertexts::kSameFolders);
  }
  if (errs::Error err = CheckErrorAndArchiveFolders(fs, m)) return err;
  return CheckSeparators(m);
}

errs::Error CheckSeparators(const translate::Map& m) {
  if (errs::Error err = translate::CheckSeparator("combine separator", m.CombineSep)) return err;
  if (m.IsCsvToEdi() && m.RowsMakeDocuments) {
    if (errs::Error err = m.CheckCombineSeparator()) return err.Note(kCombineSepAdvice);
  }
  return m.CheckSeparators();
}

errs::Error CheckMapFields(const translate::Map& m) {
  return translate::CheckDocumentStart(m).Note(kDocumentStartAdvice);
}

void ApplyOptions(const MapOptions& o, translate::Map* m) {
  if (o.on_error) m->OnError = *o.on_error;
  if (o.on_unexpected) m->OnUnexpected = *o.on_unexpected;
  if (o.auto_delete) m->AutoDelete = *o.auto_delete;
  if (o.elem_sep) m->ElemSep = *o.elem_sep;
  if (o.segm_sep) m->SegmSep = *o.segm_sep;
  if (o.use_crlf) m->UseCRLF = *o.use_crlf;
  if (o.combine_sep) m->CombineSep = *o.combine_sep;
  if (o.match_columns) m->MatchColumns = *o.match_columns;
  if (o.rows_make_documents) m->RowsMakeDocuments = *o.rows_make_documents;
  if (o.error_dir) m->ErrorDir = paths::FromRoot(*o.error_dir);
  if (o.archive_dir) m->ArchiveDir = paths::FromRoot(*o.archive_dir);
}

}  // namespace tovimap
