// One input file of a map: whether to take it, its translation and
// publication under the journal's watch, and what becomes of the input
// afterwards: deleted, archived, set aside in the error folder, or left.
#include <ctime>
#include <exception>
#include <utility>

#include "common/path.h"
#include "translate/csv2edi/csv2edi.h"
#include "translate/edi2csv/edi2csv.h"
#include "translate/engine/engine.h"
#include "translate/engine/filestate.h"
#include "translate/io/outfile.h"
#include "translate/x12/ediparser.h"

namespace translate {

namespace {

// A translation's answer when its input changed under it: the output is
// discarded and the input stays for the next pass.
const errs::Error errInputChanged = errs::Error(errs::Kind::kChanged, "input changed while being read");

// Whether a failure lies in the file's content (its data, or what the map
// makes of it), so that trying again can not help: the file is set aside.
// Failures of the machine (I/O, a lock, a damaged record of the map
// database, a file that vanished) leave it for the next pass.
bool IsContentFailure(const errs::Error& err) {
  return err.Is(errs::Kind::kInvalidData) || err.Is(errs::Kind::kInvalidArgument) || err.Is(errs::Kind::kFailed) ||
         err.Is(errs::Kind::kEndOfInput);
}

// Ago of a formatter made now. A clock set back during the translation puts
// the start after now, which Ago refuses; such a span shows as no time.
std::string DurationSince(datetime::TimePoint start) {
  const datetime::Formatter now = datetime::FormatterNow();
  if (now.Time() < start) return "0 sec";
  return now.Ago(start);
}

InputIdentity IdentityOf(const fs::FileInfo& info) {
  InputIdentity id;
  id.Device = info.id.device;
  id.Inode = info.id.inode;
  id.Size = info.size;
  id.Modified = info.modified_ns;
  return id;
}

// The text file set beside a failed input in the error folder.
std::string ErrorsText(const Map& m, const std::string& path, const errs::Error& err) {
  std::string text;
  text.append("Input: ").append(path).append("\n");
  text.append("Map: ").append(m.MapName).append(" (").append(m.MapID).append(")\n");
  text.append("Time: ").append(datetime::FormatterNow().DateTimeUSTz()).append("\n");
  text.append("Failed with error ").append(err.Message()).append("\n");
  return text;
}

}  // namespace

errs::Error Engine::runEntry(Map& m, const std::string& name, fs::FolderKind folder_kind) {
  const std::string path = paths::JoinPath(m.InputDir, name);
  fs::FileInfo info;
  if (fs_->Stat(path, &info)) {
    fs::FileInfo link;
    if (!fs_->LinkStat(path, &link) && link.type == fs::FileType::kSymlink) {
      LogInfo("Skipped " + name + ": a symbolic link that leads nowhere or in a loop");
    }
    return errs::Error();  // otherwise gone since the folder was listed
  }
  if (info.type == fs::FileType::kFolder) return errs::Error();
  if (info.type != fs::FileType::kRegular) {
    LogInfo("Skipped " + name + ": not a regular file");
    return errs::Error();
  }
  ++summary_.seen;
  if (stillBeingWritten(path, info, folder_kind)) {
    LogInfo("Left " + name + " for a later pass: it is still being written");
    return errs::Error();
  }
  if (dealtWithBefore(m, path, name, info)) return errs::Error();
  return runFile(m, path, name, info);
}

bool Engine::stillBeingWritten(const std::string& path, const fs::FileInfo& info, fs::FolderKind folder_kind) {
  if (folder_kind == fs::FolderKind::kLocal) {
    bool open = false;
    if (!fs_->IsOpenForWriting(path, &open)) return open;
  }
  const int64_t age = fs_->Now() - info.modified_ns;
  return age < std::chrono::nanoseconds(minAge_).count();
}

bool Engine::dealtWithBefore(const Map& m, const std::string& path, const std::string& name,
                             const fs::FileInfo& info) {
  JournalEntry e;
  if (journal_->Find(m.MapID, name, &e) || !SameInput(fs_, path, info, e.Identity, !m.AutoDelete)) return false;
  if (e.State == JournalEntry::kDone) {
    // Translated before: an unlink that a power loss undid, or a run that
    // ended between publishing and deleting.
    if (m.AutoDelete) finishInput(m, path, FileState{true, info});
    return true;
  }
  return e.State == JournalEntry::kFailed;
}

errs::Error Engine::runFile(Map& m, const std::string& path, const std::string& name, const fs::FileInfo& info) {
  const datetime::TimePoint start = datetime::Now();
  LogRecord p;
  p.MapName = m.MapName;
  p.Input = name;
  p.Start = StartText(start);
  p.UnixSec = std::chrono::floor<std::chrono::seconds>(start).time_since_epoch().count();
  p.Status = FileDone;

  const FileState before{true, info};
  JournalEntry entry;
  entry.Map = m.MapID;
  entry.Input = name;
  entry.Identity = IdentityOf(info);
  errs::Error err = HashFile(fs_, path, &entry.Identity.Hash);
  if (err.Is(errs::Kind::kNotFound)) return errs::Error();  // gone since the folder was listed
  try {
    if (!err) err = translateFile(m, path, before, m.OutputDir, entry, &p);
  } catch (const std::exception& ex) {
    // One file's failure must not end the program: it becomes the file's
    // error and the run goes on as the map's OnError says.
    err = errs::Errorf("%s", ex.what());
  } catch (...) {
    err = errs::Error::New("unexpected exception in translation");
  }
  p.Duration = DurationSince(start);
  if (err.Is(errs::Kind::kChanged)) {
    LogInfo("Skipped " + name + ": it changed while being read; it stays for the next pass");
    return errs::Error();
  }
  if (errs::IsStopped(err)) return err;
  if (err) {
    ++summary_.failed;
    if (IsContentFailure(err)) {
      setAside(m, path, entry, err);
    } else {
      ++summary_.left_in_place;
      postError(m.MapName, name, err.Note("it stays for the next pass"));
    }
    return err;
  }
  entry.State = JournalEntry::kDone;
  entry.OutputDir = p.Output.empty() ? "" : m.OutputDir;
  entry.Output = p.Output;
  if (errs::Error jerr = journal_->Record(entry)) LogInfo("Warning: journal: " + jerr.Message());
  if (m.AutoDelete) finishInput(m, path, before);
  ++summary_.translated;
  PostRecord(std::move(p));
  return errs::Error();
}

void Engine::finishInput(const Map& m, const std::string& path, const FileState& before) {
  if (StateOf(fs_, path) != before) return;  // changed since it was read: it is a new input
  bool open = false;
  if (!fs_->IsOpenForWriting(path, &open) && open) return;  // a writer came back: nothing of it is lost
  errs::Error err;
  if (m.ArchiveDir.empty()) {
    // Not synced: the journal knows the input, should a power loss bring it back.
    err = fs_->Remove(path);
  } else {
    err = MoveIntoFolder(fs_, path, m.ArchiveDir, paths::BaseName(path), nullptr);
  }
  if (err) LogInfo("Warning: translated input " + path + " stays: " + err.Message());
}

void Engine::setAside(const Map& m, const std::string& path, const JournalEntry& entry, const errs::Error& err) {
  const std::string dir = m.ErrorFolder();
  const std::string name = paths::BaseName(path);
  std::string moved;
  errs::Error move_err;
  if (!m.AutoDelete) {
    move_err = errs::Error::New("the map keeps its inputs");
  } else if (!(move_err = fs_->CreateFolders(dir))) {
    move_err = MoveIntoFolder(fs_, path, dir, name, &moved);
  }
  if (!move_err) {
    WriteNewFile(fs_, dir, moved + ".errors.txt", ErrorsText(m, paths::JoinPath(dir, moved), err), nullptr);
    summary_.moved_to.insert(dir);
    postError(m.MapName, name, err.Note("moved to " + paths::JoinPath(dir, moved)));
    return;
  }
  // Left where it is, it is skipped until it changes.
  JournalEntry failed = entry;
  failed.State = JournalEntry::kFailed;
  journal_->Record(failed);
  ++summary_.left_in_place;
  postError(m.MapName, name, err.Note("it stays in the input folder and is skipped until it changes"));
}

void Engine::recoverIntents(const Map& m) {
  std::vector<JournalEntry> intents;
  journal_->IntentsOf(m.MapID, &intents);
  for (JournalEntry& e : intents) {
    const Output out{e.OutputDir, e.Output};
    fs::FileInfo info;
    if (!fs_->LinkStat(out.TemporaryPath(), &info)) {
      // Complete and synced before the intent was recorded: publish it now.
      PublishRules rules;
      rules.sync = true;
      rules.before_rename = [&](const std::string& name) {
        e.Output = name;
        return journal_->RecordIntent(e);
      };
      std::string published;
      if (errs::Error err = Publish(fs_, out, Outcome::kComplete, rules, &published)) {
        LogInfo("Warning: output of " + e.Input + " an earlier run left can not be published: " + err.Message());
        journal_->Forget(m.MapID, e.Input);
        continue;
      }
      LogInfo("Published " + published + ", the output of " + e.Input + " an earlier run left");
    } else if (fs_->LinkStat(out.FinalPath(), &info)) {
      journal_->Forget(m.MapID, e.Input);  // never completed: the input is translated again
      continue;
    }
    e.State = JournalEntry::kDone;
    journal_->Record(e);
    const std::string input = paths::JoinPath(m.InputDir, e.Input);
    if (m.AutoDelete && !fs_->Stat(input, &info) && SameInput(fs_, input, info, e.Identity, false)) {
      finishInput(m, input, FileState{true, info});
    }
  }
}

void Engine::forgetOldRecords(const Map& m) {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  int64_t& last = lastForgetting_[m.MapID];
  if (now - last < 3600) return;
  last = now;
  std::vector<JournalEntry> entries;
  journal_->EntriesOf(m.MapID, &entries);
  const int64_t keep = int64_t{journalDays_} * 86400;
  for (const JournalEntry& e : entries) {
    fs::FileInfo info;
    if (now - e.Time <= keep) continue;
    if (!fs_->LinkStat(paths::JoinPath(m.InputDir, e.Input), &info)) continue;  // still there
    journal_->Forget(m.MapID, e.Input);
  }
}

errs::Error Engine::translateFile(Map& m, const std::string& input, const FileState& before,
                                  const std::string& out_dir, const JournalEntry& entry, LogRecord* p) {
  if (hooks_.translate) return hooks_.translate(this, m, input, out_dir, p);
  const std::string expanded = p->MacroOutput(m.OutputFile);
  if (errs::Error err = CheckOutputName(expanded)) return err;
  // No output ever replaces an existing file, and two inputs of one pass
  // never share a name. The output takes its name only once the journal
  // holds the intent, and the input goes only once the new name is on
  // stable storage.
  PublishRules rules;
  rules.sync = true;
  rules.taken = &namesThisPass_;
  JournalEntry intent = entry;
  intent.OutputDir = out_dir;
  rules.before_rename = [&](const std::string& name) {
    intent.Output = name;
    return journal_->RecordIntent(intent);
  };
  const Output out{out_dir, FreeName(fs_, out_dir, expanded, namesThisPass_, true)};
  if (before.exists && StateOf(fs_, out.FinalPath()) == before) {
    return errs::Errorf("output file %s would replace its own input", out.name.c_str());
  }
  // The file stays locked until it is published, so that no other pass
  // takes it for a dead run's.
  OutFile file(fs_);
  if (errs::Error err = file.Create(out.TemporaryPath(), out.FinalPath())) return err;
  bool no_rows = false;
  errs::Error err = m.IsCsvToEdi() ? translateCsvFile(m, input, &file, &no_rows) : translateEdiFile(m, input, &file);
  if (err) {
    file.Close();
    keepPartialOutput(m, out, err);
    return err;
  }
  if (StateOf(fs_, input) != before) {
    Publish(fs_, out, Outcome::kDiscarded, rules, nullptr);
    return errInputChanged;
  }
  if (no_rows) {
    // Nothing to lose: the input counts as done, and no empty file appears.
    Publish(fs_, out, Outcome::kDiscarded, rules, nullptr);
    LogInfo("No interchange written for " + paths::BaseName(input) + ": it holds no data rows");
    return errs::Error();
  }
  std::string published;
  if ((err = Publish(fs_, out, Outcome::kComplete, rules, &published))) return err;
  namesThisPass_.insert(published);
  p->Output = published;
  return errs::Error();
}

// What a failed translation wrote: beside the input in the error folder
// when the content failed; beside the output's name as ".failed" when the
// run was stopped, as it always was; away when the machine failed, since
// the input is tried again. An empty file is not worth keeping.
void Engine::keepPartialOutput(const Map& m, const Output& out, const errs::Error& err) {
  fs::FileInfo info;
  const bool empty = !fs_->LinkStat(out.TemporaryPath(), &info) && info.size == 0;
  if (!empty && IsContentFailure(err) && !fs_->CreateFolders(m.ErrorFolder()) &&
      !MoveIntoFolder(fs_, out.TemporaryPath(), m.ErrorFolder(), FailedName(out.name), nullptr)) {
    return;
  }
  const bool keep = !empty && errs::IsStopped(err);
  Publish(fs_, out, keep ? Outcome::kFailed : Outcome::kDiscarded, PublishRules(), nullptr);
}

errs::Error Engine::translateEdiFile(const Map& m, const std::string& input, OutFile* file) {
  // Only reading EDI needs the dictionary; CSV to EDI writes from the map alone.
  if (dictionary_ == nullptr) return DictionaryNotOpen(DictionaryPath(), dictionaryErr_);
  std::unique_ptr<EdiParser> parser;
  if (errs::Error err = NewEdiParser(fs_, input, &parser)) return err;
  std::vector<std::string> warnings;
  errs::Error err =
      TranslateEdiToCsv(m, dictionary_.get(), parser.get(), file, [this] { return checkPoint(); }, &warnings);
  for (const std::string& w : warnings) LogInfo("Warning: " + paths::BaseName(input) + ": " + w);
  parser->Close();
  // Rows already written stay; a file that could not be completed is a
  // failure even when the translation itself went well, so the input is kept.
  // The output is on stable storage before the journal may name it.
  errs::Error close_err = file->Close(!err);
  return err ? err : close_err;
}

errs::Error Engine::translateCsvFile(const Map& m, const std::string& input, OutFile* file, bool* no_rows) {
  std::unique_ptr<csv::CsvReader> reader;
  if (errs::Error err = csv::CsvReader::Open(fs_, input, &reader)) return err;
  // The file numbers its interchanges on from the stored control numbers,
  // and the numbers it used are stored before its output is published.
  auto number_file = [&](ControlNumbers* numbers) -> errs::Error {
    CsvEdiResult result;
    errs::Error err = TranslateCsvToEdi(m, *numbers, reader.get(), file, [this] { return checkPoint(); }, &result);
    *numbers = result.used;
    *no_rows = result.rows == 0;
    if (err) return err;
    // A failing close means the output may be incomplete. The output is on
    // stable storage before the journal may name it.
    return file->Close(true);
  };
  // A file that is not comma-separated fails wherever its first misfit
  // shows; the reader can tell what it is instead.
  return reader->Explain(store_->UpdateControlNumbers(m, number_file));
}

}  // namespace translate
