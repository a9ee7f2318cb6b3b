#include "translate/maps/mapupdate.h"

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/fs/faultfs.h"
#include "common/fs/memfs.h"
#include "store/json.h"
#include "testing/map_fixture.h"

namespace translate {
namespace {

using fixture::Field;
using fixture::Group;

// Two groups opened by N1 (ship-to and bill-to), each with four positions,
// and a REF group; under KeyRule 1 the N1 groups are told apart by Key.
Map PartiesMap(int32_t key_rule) {
  Map m = NewMap();
  m.MapName = "Orders";
  m.KeyRule = key_rule;
  for (const char* qualifier : {"ST", "BT"}) {
    TransGroup g = Group("N1", false, {Field("N1", 1, qualifier), Field("N1", 2, ""), Field("N1", 3, ""),
                                       Field("N1", 4, "")});
    g.MetaID = std::string("N1 - ") + qualifier;
    g.Key = std::string("N1 ") + qualifier;
    m.Groups.push_back(g);
  }
  m.Groups.push_back(Group("REF", false, {Field("REF", 1, "DP"), Field("REF", 2, "")}));
  m.Groups.back().Key = "REF DP";
  int32_t given = 0;
  for (TransGroup& g : m.Groups) {
    g.GivenIndex = ++given;
    for (TransField& f : g.Fields) f.GivenIndex = ++given;
  }
  return m;
}

class MapUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(mem_.CreateFolders("/data")); }

  Map Saved(Map m) {
    EXPECT_FALSE(maps_.SaveMap(&m));
    return m;
  }
  Map Stored(const std::string& id) {
    Map m;
    EXPECT_FALSE(maps_.LoadMap(id, &m));
    return m;
  }
  int64_t FileSize() {
    ::fs::FileInfo info;
    EXPECT_FALSE(mem_.Stat(maps_.path(), &info));
    return info.size;
  }

  ::fs::MemFileSystem mem_;
  const MapStore maps_{&mem_, "/data/maps.kv"};
  // Another program over the same map database.
  const MapStore other_{&mem_, "/data/maps.kv"};
};

// A field keeps its name in another copy of the map whose groups and fields
// stand elsewhere and are numbered anew; under KeyRule 0 the group is named
// by MetaID, from rule 1 on by Key.
TEST_F(MapUpdateTest, FieldRefFindsTheSameFieldInAnotherCopy) {
  for (int32_t rule : {0, 1}) {
    SCOPED_TRACE(rule);
    const Map shown = PartiesMap(rule);
    const FieldRef ref = MakeFieldRef(shown, shown.Groups[1], shown.Groups[1].Fields[3]);
    EXPECT_EQ(ref, (FieldRef{rule == 0 ? "N1 - BT" : "N1 BT", "N1", 4}));

    Map rebuilt = shown;
    std::swap(rebuilt.Groups[0], rebuilt.Groups[1]);
    std::swap(rebuilt.Groups[0].Fields[0], rebuilt.Groups[0].Fields[3]);
    for (TransGroup& g : rebuilt.Groups) {
      g.GivenIndex += 100;
      for (TransField& f : g.Fields) f.GivenIndex += 100;
    }
    TransField* found = nullptr;
    ASSERT_FALSE(FindField(&rebuilt, ref, &found));
    EXPECT_EQ(found, &rebuilt.Groups[0].Fields[0]);

    // Rebuilt without the position, or without the group: an error that
    // names the field, and nothing found.
    rebuilt.Groups[0].Fields.erase(rebuilt.Groups[0].Fields.begin());
    found = nullptr;
    errs::Error err = FindField(&rebuilt, ref, &found);
    EXPECT_TRUE(err.Is(errs::Kind::kNotFound));
    EXPECT_EQ(err.Message(), "map Orders has no field N1 04 in group \"" + ref.group + "\"");
    EXPECT_EQ(found, nullptr);
    EXPECT_TRUE(FindField(&rebuilt, FieldRef{"N1 - XX", "N1", 1}, &found).Is(errs::Kind::kNotFound));
  }
}

// All or nothing: one field missing and no field changes.
TEST_F(MapUpdateTest, ChangeFieldsFindsEveryFieldFirst) {
  Map m = PartiesMap(1);
  const std::vector<FieldRef> refs = {{"N1 ST", "N1", 2}, {"REF DP", "REF", 2}};
  ASSERT_FALSE(ChangeFields(&m, refs, [](TransField* f) { f->SetMapped(true); }));
  EXPECT_TRUE(m.Groups[0].Fields[1].Mapped);
  EXPECT_TRUE(m.Groups[2].Fields[1].Mapped);

  const Map before = m;
  errs::Error err = ChangeFields(&m, {{"N1 BT", "N1", 2}, {"REF DP", "REF", 9}}, [](TransField* f) {
    f->CombineValues = true;
  });
  EXPECT_EQ(err.Message(), "map Orders has no field REF 09 in group \"REF DP\"");
  EXPECT_EQ(store::MarshalRecord(m), store::MarshalRecord(before));
}

// The lost edit: a copy read before another program changed the map, and a
// change made from that copy. The update applies just its own change to the
// map as stored now.
TEST_F(MapUpdateTest, UpdateKeepsWhatChangedElsewhere) {
  const Map shown = Saved(PartiesMap(1));
  EXPECT_EQ(shown.Revision, 1) << "a new map's first save";
  const FieldRef ref = MakeFieldRef(shown, shown.Groups[0], shown.Groups[0].Fields[2]);

  // Elsewhere: inputs kept, and another field mapped.
  ASSERT_FALSE(other_.UpdateMap(shown.MapID, [](Map* m) {
    m->AutoDelete = false;
    return ChangeFields(m, {{"REF DP", "REF", 2}}, [](TransField* f) { f->SetMapped(true); });
  }));

  Map saved;
  ASSERT_FALSE(maps_.UpdateMap(
      shown.MapID, [&](Map* m) { return ChangeFields(m, {ref}, [](TransField* f) { f->UsePrevIfNull = true; }); },
      &saved));
  const Map stored = Stored(shown.MapID);
  EXPECT_EQ(store::MarshalRecord(saved), store::MarshalRecord(stored)) << "hands back what it stored";
  EXPECT_EQ(stored.Revision, 3);
  EXPECT_FALSE(stored.AutoDelete);
  EXPECT_TRUE(stored.Groups[2].Fields[1].Mapped);
  EXPECT_TRUE(stored.Groups[0].Fields[2].UsePrevIfNull);
  EXPECT_NE(stored.Revision, shown.Revision) << "the window's copy tells that it is out of date";
}

// Every save counts, whatever the copy it stores was read at: the stored
// revision only grows.
TEST_F(MapUpdateTest, RevisionCountsEverySave) {
  Map m = Saved(PartiesMap(1));
  Map stale = m;
  ASSERT_FALSE(maps_.UpdateMap(m.MapID, [](Map* x) {
    x->OutputFile = "a.csv";
    return errs::Error();
  }));
  ASSERT_FALSE(maps_.SaveMap(&stale));
  EXPECT_EQ(stale.Revision, 3);
  Map imported = m;  // an export of revision 1
  ASSERT_FALSE(maps_.ImportMap(&imported, true));
  EXPECT_EQ(Stored(m.MapID).Revision, 4);

  // A change that leaves the map as it was stores nothing.
  const int64_t size = FileSize();
  Map saved;
  ASSERT_FALSE(maps_.UpdateMap(
      m.MapID, [](Map* x) { return ChangeFields(x, {{"N1 ST", "N1", 1}}, [](TransField* f) { f->Mapped = false; }); },
      &saved));
  EXPECT_EQ(FileSize(), size);
  EXPECT_EQ(saved.Revision, 4);
}

// A map deleted elsewhere is never stored again; a change that fails, or a
// save that fails, stores nothing.
TEST_F(MapUpdateTest, FailedUpdatesStoreNothing) {
  const Map m = Saved(PartiesMap(1));
  const Map taken = [&] {
    Map t = PartiesMap(1);
    t.MapName = "Invoices";
    return Saved(t);
  }();
  ASSERT_FALSE(other_.DeleteMap(m.MapID));
  bool called = false;
  Map saved;
  saved.MapName = "untouched";
  errs::Error err = maps_.UpdateMap(
      m.MapID,
      [&](Map*) {
        called = true;
        return errs::Error();
      },
      &saved);
  EXPECT_TRUE(err.Is(errs::Kind::kNotFound));
  EXPECT_EQ(err.Message(), "current translation map not found " + m.MapID);
  EXPECT_FALSE(called);
  EXPECT_EQ(saved.MapName, "untouched");
  Map gone;
  EXPECT_TRUE(maps_.LoadMap(m.MapID, &gone).Is(errs::Kind::kNotFound));

  const int64_t size = FileSize();
  err = maps_.UpdateMap(taken.MapID, [](Map* x) {
    x->OutputFile = "changed.csv";
    return errs::InvalidArgument("refused");
  });
  EXPECT_EQ(err.Message(), "refused");
  err = maps_.UpdateMap(taken.MapID, [](Map* x) {
    return ChangeFields(x, {{"N1 ZZ", "N1", 2}}, [](TransField* f) { f->SetMapped(true); });
  });
  EXPECT_TRUE(err.Is(errs::Kind::kNotFound));
  EXPECT_EQ(FileSize(), size);

  ::fs::FaultFileSystem faults(&mem_);
  faults.FailWrite(1, ::fs::FaultFileSystem::kEIO);
  err = MapStore(&faults, maps_.path()).UpdateMap(taken.MapID, [](Map* x) {
    x->OutputFile = "changed.csv";
    return errs::Error();
  });
  EXPECT_TRUE(faults.fired());
  EXPECT_TRUE(err.Is(errs::Kind::kIOError)) << err.Message();
  EXPECT_EQ(Stored(taken.MapID).OutputFile, taken.OutputFile);
  EXPECT_EQ(Stored(taken.MapID).Revision, 1);

  EXPECT_THROW(maps_.UpdateMap(taken.MapID,
                               [](Map* x) {
                                 x->MapID = "another";
                                 return errs::Error();
                               }),
               std::logic_error);
}

// A new name is checked under the lock; a name the map already has (even
// one another map shares, as older versions allowed) is no clash.
TEST_F(MapUpdateTest, RenamesKeepTheFreeNameCheck) {
  Map a = PartiesMap(1);
  a.MapName = "Twice";
  a = Saved(a);
  Map b = PartiesMap(1);
  b.MapName = "Twice";
  b = Saved(b);
  auto rename = [&](const std::string& id, const std::string& name) {
    return maps_.UpdateMap(id, [&](Map* m) {
      m->MapName = name;
      m->OutputFile = "x.csv";
      return errs::Error();
    });
  };
  EXPECT_FALSE(rename(a.MapID, "Twice"));
  errs::Error err = rename(a.MapID, "Orders");
  EXPECT_FALSE(err) << err.Message();
  err = rename(b.MapID, "Orders");
  EXPECT_TRUE(err.Is(errs::Kind::kAlreadyExists));
  EXPECT_EQ(err.Message(), "another translation map is named Orders");
  EXPECT_EQ(Stored(b.MapID).MapName, "Twice");
}

// Threads with their own MapStore, as separate programs have, each change
// other fields of one map at once: every change is kept.
TEST_F(MapUpdateTest, ParallelUpdatesOfOneMapAllPersist) {
  const Map m = Saved(PartiesMap(1));
  std::vector<FieldRef> refs;
  for (const TransGroup& g : m.Groups) {
    for (const TransField& f : g.Fields) refs.push_back(MakeFieldRef(m, g, f));
  }
  std::vector<std::thread> threads;
  for (const FieldRef& ref : refs) {
    threads.emplace_back([&, ref] {
      const MapStore own(&mem_, maps_.path());
      errs::Error err = own.UpdateMap(m.MapID, [&](Map* x) {
        std::this_thread::yield();  // a window for another update to read the same map
        return ChangeFields(x, {ref}, [](TransField* f) { f->CombineValues = true; });
      });
      EXPECT_FALSE(err) << err.Message();
    });
  }
  for (std::thread& t : threads) t.join();
  const Map stored = Stored(m.MapID);
  for (const TransGroup& g : stored.Groups) {
    for (const TransField& f : g.Fields) EXPECT_TRUE(f.CombineValues) << f.String();
  }
  EXPECT_EQ(stored.Revision, 1 + static_cast<int64_t>(refs.size()));
}

// A long change is made on a copy without the lock; it is made again on
// the stored map only when that changed meanwhile.
TEST_F(MapUpdateTest, PreparedUpdateRedoesAChangeOnlyWhenTheMapMovedOn) {
  const Map m = Saved(PartiesMap(1));
  int calls = 0;
  auto addGroup = [&](Map* x) {
    calls++;
    x->Groups.push_back(Group("PER", false, {Field("PER", 1, "IC")}));
    return errs::Error();
  };
  Map saved;
  ASSERT_FALSE(maps_.UpdateMapPrepared(m.MapID, addGroup, &saved));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(saved.Groups.size(), 4u);
  EXPECT_EQ(Stored(m.MapID).Revision, 2);

  calls = 0;
  auto editedMeanwhile = [&](Map* x) {
    if (calls == 0) {
      EXPECT_FALSE(other_.UpdateMap(m.MapID, [](Map* y) {
        y->AutoDelete = false;
        return errs::Error();
      }));
    }
    return addGroup(x);
  };
  ASSERT_FALSE(maps_.UpdateMapPrepared(m.MapID, editedMeanwhile, &saved));
  EXPECT_EQ(calls, 2);
  const Map stored = Stored(m.MapID);
  EXPECT_FALSE(stored.AutoDelete);
  EXPECT_EQ(stored.Groups.size(), 5u);
}

}  // namespace
}  // namespace translate
