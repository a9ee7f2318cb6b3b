// The checks a map's settings pass before tovimap saves them, worded as the
// desktop program's setup dialog words its field errors, and the map options
// applied to a map.
#ifndef TOVI_TOVIMAP_CHECKS_H_
#define TOVI_TOVIMAP_CHECKS_H_

#include <string>

#include "common/errs.h"
#include "common/fs/fs.h"
#include "translate/maps/map.h"
#include "tovimap/cli.h"
#include "usertexts/usertexts.h"

namespace tovimap {

// "<caption> <err's text>", as the setup dialog's error line names a field;
// the kind stays.
errs::Error Captioned(const char* caption, const errs::Error& err);

// "<caption> Missing value in the field." when value is empty.
errs::Error CheckMandatory(const char* caption, const std::string& value);

// As CheckMandatory, then "<caption> Folder does not exist." when nothing
// exists at path and "<caption> Can not access folder." when its status
// cannot be read.
errs::Error CheckFolder(fs::FileSystem* fs, const char* caption, const std::string& path);

// Everything a map's settings need before it is saved: its name, both
// folders (existing and not the same folder), the output file pattern, the
// error and archive folders (a named one exists; neither is the input or
// output folder; an archive folder only on a map that deletes its inputs)
// and its separators (CheckSeparators). The folders are looked at through
// fs.
errs::Error CheckMapSettings(fs::FileSystem* fs, const translate::Map& m);

// The map's separators: the combine separator is one character
// (translate::CheckSeparator) and, where CSV to EDI rows make documents,
// not the component separator, told with the option that changes it; then
// Map::CheckSeparators: they differ from each other and from the map's
// component and repetition separators.
errs::Error CheckSeparators(const translate::Map& m);

// What a map's fields need before it is saved: where CSV to EDI rows make
// documents, a mapped field that tells where a transaction set begins
// (translate::CheckDocumentStart), told with the commands that give one.
errs::Error CheckMapFields(const translate::Map& m);

// Copies the options that were given into the map; folders given relative
// to the working folder are stored from the root.
void ApplyOptions(const MapOptions& options, translate::Map* m);

// Field captions of the setup dialog.
using usertexts::kCaptionArchiveFolder;
using usertexts::kCaptionErrorFolder;
using usertexts::kCaptionInput;
using usertexts::kCaptionName;
using usertexts::kCaptionOutput;
using usertexts::kCaptionOutputFile;
using usertexts::kCaptionSample;

}  // namespace tovimap

#endif  // TOVI_TOVIMAP_CHECKS_H_
