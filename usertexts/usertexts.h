// The texts that more than one program shows its users, each with one home:
// tovimap words a map's settings as the desktop setup dialog does, and both
// runners name a data folder they can not have in the same words. The
// translation parts know none of them: their checks give errors of a kind
// with a plain sentence, and the programs show these texts in their place.
// Every text is fixed: users, their scripts and the tests look for it.
#ifndef TOVI_USERTEXTS_USERTEXTS_H_
#define TOVI_USERTEXTS_USERTEXTS_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/errs.h"

namespace usertexts {

// err with text, the words users read, in place of its own; the kind stays.
// No error stays no error.
inline errs::Error WithText(const errs::Error& err, std::string_view text) {
  return err ? errs::Error(err.kind(), std::string(text)) : err;
}

// ---- The data folder

inline constexpr char kDataFolderFailed[] = "Unable to access APPDATA folder. Contact support";

// "Unable to access APPDATA folder. Contact support: <folder>: <reason>": the
// fixed text first, then the folder (left out when not even its place is
// known) and why it could not be had.
inline std::string DataFolderFailed(const std::string& folder, const errs::Error& reason) {
  std::string text = kDataFolderFailed;
  if (!folder.empty()) text.append(": ").append(folder);
  return text.append(": ").append(reason.Message());
}

// ---- A map's settings

// The captions of the setup dialog's fields; tovimap's errors name the
// settings by them too ("Input folder : Folder does not exist.").
inline constexpr char kCaptionName[] = "Translation name :";
inline constexpr char kCaptionInput[] = "Input folder :";
inline constexpr char kCaptionOutput[] = "Output folder :";
inline constexpr char kCaptionOutputFile[] = "Output file :";
inline constexpr char kCaptionSample[] = "Sample EDI file :";
inline constexpr char kCaptionErrorFolder[] = "Error folder :";
inline constexpr char kCaptionArchiveFolder[] = "Archive folder :";

inline constexpr char kMissingValue[] = "Missing value in the field.";
inline constexpr char kFolderMissing[] = "Folder does not exist.";
inline constexpr char kFolderAccess[] = "Can not access folder.";
inline constexpr char kSameFolders[] = "Input and output folders can not be the same.";
// The error folder in use (translate::CheckErrorFolderDiffers) and an
// archive folder (translate::CheckArchiveFolderDiffers) clash with the input
// or output folder.
inline constexpr char kErrorFolderClash[] = "Error folder can not be the input or output folder.";
inline constexpr char kArchiveFolderClash[] = "Archive folder can not be the input or output folder.";

// What users read for a failed check that a folder exists
// (translate::CheckFolderExists), by the check's kind.
inline const char* FolderCheckText(const errs::Error& err) {
  if (err.Is(errs::Kind::kInvalidArgument)) return kMissingValue;
  if (err.Is(errs::Kind::kNotFound)) return kFolderMissing;
  return kFolderAccess;
}

inline constexpr char kSaveFailed[] = "Unable to save EDI information in the database.";
// A save refused because another map has the name.
inline constexpr char kNameTaken[] = "A translation with this name already exists.";

// ---- Building a map from a sample

// "Unable to extract EDI information from the file.\nError: <err>", for a
// sample the builder could not use.
inline std::string BuildFailureText(const errs::Error& err) {
  return "Unable to extract EDI information from the file.\nError: " + err.Message();
}

// "Not in the standards dictionary, left out: BIN, EA" for the segments a
// build left out; empty when there are none.
inline std::string LeftOutText(const std::vector<std::string>& segments) {
  if (segments.empty()) return "";
  std::string text = "Not in the standards dictionary, left out: ";
  for (size_t i = 0; i < segments.size(); i++) {
    if (i > 0) text += ", ";
    text += segments[i];
  }
  return text;
}

}  // namespace usertexts

#endif  // TOVI_USERTEXTS_USERTEXTS_H_
