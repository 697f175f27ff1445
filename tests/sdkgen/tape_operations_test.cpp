// Every operation of the tape services (tapes, tape libraries, tape drives)
// on the wire against a raw-capture loopback server, row by row from the
// services' tables: method, path with its escaped segments, every query key
// of the lists (each filter given its own key as value, so a setter sending
// under another key shows), Accept, Content-Type, API key, body bytes, the
// error model of every declared status and none for an undeclared one, and
// the required bodies that stop a request before it is sent.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "sdk/api_client.h"
#include "tests/fake/wire_table.h"

namespace sdk {
namespace {

using kvtest::kJson;
using kvtest::kKey;
using kvtest::kNoBody;
using kvtest::kNone;
using kvtest::Returns;
using M = kvtest::ErrorModel;

// Body for the create and update rows of the libraries. Acs is 0 and Ready is false, yet both
// appear in kLibraryJson: a field counts as set once its setter has run, whatever the value. A
// writer that dropped zero values would send just the name.
TapeLibrary SampleLibrary() {
  TapeLibrary l;
  l.SetName("lib");
  l.SetAcs(0);
  l.SetReady(false);
  return l;
}
// The exact body bytes expected for SampleLibrary, so the two change together. Keys stand in byte
// order (acs, name, ready), not in the order of the setter calls, and the closing newline belongs
// to the body.
const char kLibraryJson[] = "{\"acs\":0,\"name\":\"lib\",\"ready\":false}\n";

// Body for the create row and both update rows of the drives. Its serial "S1" and library 2 differ
// from the "S;1" and "L:1" those rows put in the path, so a path built from the body would show as
// a wrong target.
TapeDrive SampleDrive() {
  TapeDrive d;
  d.SetSerial("S1");
  d.SetTapeLibraryId(2);
  return d;
}
// The bytes expected for SampleDrive. The library id is a bare number here, while the list filter
// of the same key carries text. Fields left unset have no key at all.
const char kDriveJson[] = "{\"serial\":\"S1\",\"tape_library_id\":2}\n";

// The paging and the filters every list of tapes has; each filter is given
// its own key as its value, so a setter that sends under another key shows.
template <class R>
R WithTapeListQuery(const R& r) {
  // The calls follow no key order, but the expected targets are sorted by key, so the order on the
  // wire comes from the request and not from this chain. Offset(0) must still appear as offset=0,
  // the two sort keys are joined by a bar and escaped to barcode%7C-id, and Type_ sends plain
  // "type". Filters that differ between the three tape lists (has_locations, pool_id,
  // tape_library_id) stay out and are added by the row that has them.
  return r.Limit(20)
      .Offset(0)
      .SortBy({"barcode", "-id"})
      .Id("id")
      .Barcode("barcode")
      .Location("location")
      .Type_("type")
      .Locked("locked")
      .Scratch("scratch")
      .Cleaning("cleaning")
      .WriteProtect("write_protect")
      .Mounted("mounted")
      .Ejected("ejected")
      .Known("known")
      .MountCount("mount_count")
      .DateIn("date_in")
      .DateMove("date_move")
      .Free("free")
      .Max("max")
      .LastSizeUpdate("last_size_update")
      .LastMaintenance("last_maintenance")
      .LastRepack("last_repack")
      .RepackStatus("repack_status")
      .ForceImportType("force_import_type")
      .NeedToCheck("need_to_check");
}

// The same for the lists of drives (all filters but the library's).
template <class R>
R WithDriveListQuery(const R& r) {
  // Shared by the list of all drives and the list within one library. A filter added here must be
  // added to both expected targets, at its sorted place. TapeLibraryId is left to the caller,
  // because the second list names its library in the path and has no such key in its query.
  return r.Limit(20)
      .Offset(0)
      .SortBy({"barcode", "-id"})
      .Id("id")
      .Name("name")
      .Serial("serial")
      .Comment("comment")
      .ScsiAddress("scsi_address")
      .Vendor("vendor")
      .Product("product")
      .Firmware("firmware")
      .Device("device")
      .Sgdevice("sgdevice")
      .Libso("libso")
      .Acs("acs")
      .Lsm("lsm")
      .Panel("panel")
      .Transport("transport")
      .Status("status")
      .Full("full")
      .MountCount("mount_count")
      .UseTo("use_to")
      .UseBy("use_by")
      .Barcode("barcode")
      .TaskId("task_id")
      .UseFileProcessedSize("use_file_processed_size")
      .UseFileSizeToProcess("use_file_size_to_process")
      .UseFileNameProcessed("use_file_name_processed")
      .Bandwidth("bandwidth");
}

// Path samples: a tape id with a slash ("T/1", one segment "T%2F1"), a pool
// id with a blank ("p 1"), a library id with a colon, which a segment keeps
// ("L:1"), and a drive serial with a semicolon ("S;1").
std::vector<kvtest::WireRow> TapeRows() {
  // A row holds the operation's name, the expected request (method, target, Accept, Content-Type,
  // API key, body), the error statuses with the model expected for each, and the call itself.
  // Returns names the type the call's answer is read into. In a pair such as {404, kModelError},
  // {500, kNone}, the first status yields a decoded model and the second an error without one. The
  // list and delete rows expect no model for either of their statuses.
  return {
      {"TapesApi.IndexTapes",
       {"GET",
        "/api/v2/tapes?barcode=barcode&cleaning=cleaning&date_in=date_in&date_move=date_move"
        "&ejected=ejected&force_import_type=force_import_type&free=free&has_locations=false&id=id"
        "&known=known&last_maintenance=last_maintenance&last_repack=last_repack"
        "&last_size_update=last_size_update&limit=20&location=location&locked=locked&max=max"
        "&mount_count=mount_count&mounted=mounted&need_to_check=need_to_check&offset=0&pool_id=pool_id"
        "&repack_status=repack_status&scratch=scratch&sort_by=barcode%7C-id"
        "&tape_library_id=tape_library_id&type=type&write_protect=write_protect",
        kJson, kNone, kKey, kNoBody},
       {{404, M::kNone}, {422, M::kNone}},
       Returns<TapeCollection>([](const APIClient& c, const Context& x) {
         // The path names neither a pool nor a library, so both are filters here. HasLocations
         // takes a bool, unlike the text filters around it, and false must arrive as
         // has_locations=false instead of being taken for unset.
         return WithTapeListQuery(c.TapesApi.IndexTapes(x))
             .HasLocations(false)
             .TapeLibraryId("tape_library_id")
             .PoolId("pool_id")
             .Execute();
       })},
      {"TapesApi.IndexTapesByPool",
       {"GET",
        "/api/v2/pools/p%201/tapes?barcode=barcode&cleaning=cleaning&date_in=date_in&date_move=date_move"
        "&ejected=ejected&force_import_type=force_import_type&free=free&id=id&known=known"
        "&last_maintenance=last_maintenance&last_repack=last_repack&last_size_update=last_size_update"
        "&limit=20&location=location&locked=locked&max=max&mount_count=mount_count&mounted=mounted"
        "&need_to_check=need_to_check&offset=0&repack_status=repack_status&scratch=scratch"
        "&sort_by=barcode%7C-id&tape_library_id=tape_library_id&type=type&write_protect=write_protect",
        kJson, kNone, kKey, kNoBody},
       {{404, M::kNone}, {422, M::kNone}},
       Returns<TapeCollection>([](const APIClient& c, const Context& x) {
         // The pool moves from the query into the path, so the target has no pool_id while
         // tape_library_id remains a filter. The blank in "p 1" becomes %20 in a path segment; in
         // a query value it would become a plus sign, as the job_id row shows.
         return WithTapeListQuery(c.TapesApi.IndexTapesByPool(x, "p 1")).TapeLibraryId("tape_library_id").Execute();
       })},
      {"TapesApi.IndexTapesByTapeLibrary",
       {"GET",
        "/api/v2/tape_libraries/L:1/tapes?barcode=barcode&cleaning=cleaning&date_in=date_in"
        "&date_move=date_move&ejected=ejected&force_import_type=force_import_type&free=free&id=id"
        "&known=known&last_maintenance=last_maintenance&last_repack=last_repack"
        "&last_size_update=last_size_update&limit=20&location=location&locked=locked&max=max"
        "&mount_count=mount_count&mounted=mounted&need_to_check=need_to_check&offset=0&pool_id=pool_id"
        "&repack_status=repack_status&scratch=scratch&sort_by=barcode%7C-id&type=type"
        "&write_protect=write_protect",
        kJson, kNone, kKey, kNoBody},
       {{404, M::kNone}, {422, M::kNone}},
       Returns<TapeCollection>([](const APIClient& c, const Context& x) {
         // The mirror image of the list by pool: the library is in the path, pool_id stays in the
         // query and tape_library_id is gone.
         return WithTapeListQuery(c.TapesApi.IndexTapesByTapeLibrary(x, "L:1")).PoolId("pool_id").Execute();
       })},
      {"TapesApi.IndexTapeStats",
       {"GET", "/api/v2/tape_stats?limit=-1&offset=2147483647", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {500, M::kNone}},
       Returns<TapeStatCollection>([](const APIClient& c, const Context& x) {
         // Paging values go out as given, with no range check before sending: a negative limit and
         // the largest signed 32-bit number, 2147483647, both reach the target unchanged.
         return c.TapesApi.IndexTapeStats(x).Limit(-1).Offset(2147483647).Execute();
       })},
      {"TapesApi.ShowTape",
       {"GET", "/api/v2/tapes/T%2F1", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {500, M::kNone}},
       Returns<Tape>([](const APIClient& c, const Context& x) { return c.TapesApi.ShowTape(x, "T/1").Execute(); })},
      {"TapesApi.ShowTapeByPool",
       {"GET", "/api/v2/pools/p%201/tapes/T%2F1", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {500, M::kNone}},
       Returns<Tape>(
           [](const APIClient& c, const Context& x) { return c.TapesApi.ShowTapeByPool(x, "p 1", "T/1").Execute(); })},
      {"TapesApi.ShowTapeByTapeLibrary",
       {"GET", "/api/v2/tape_libraries/L:1/tapes/T%2F1", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {500, M::kNone}},
       Returns<Tape>([](const APIClient& c, const Context& x) {
         // The arguments follow the path, the containing library first and then the tape. Both are
         // plain text, so swapping them would still compile; the differing ids reveal it, since
         // the target would then read /tape_libraries/T%2F1/tapes/L:1.
         return c.TapesApi.ShowTapeByTapeLibrary(x, "L:1", "T/1").Execute();
       })},
      {"TapesApi.MountStatusTape",
       {"GET", "/api/v2/tapes/T%2F1/mount", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {500, M::kNone}},
       Returns<MountStatus>(
           [](const APIClient& c, const Context& x) { return c.TapesApi.MountStatusTape(x, "T/1").Execute(); })},
      {"TapesApi.MountStatusTapeByPool",
       {"GET", "/api/v2/pools/p%201/tapes/T%2F1/mount", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {500, M::kNone}},
       Returns<MountStatus>([](const APIClient& c, const Context& x) {
         // The tape id sits in the middle of the path, before the fixed "mount". An unescaped
         // slash would give /tapes/T/1/mount, one segment too many, hence T%2F1.
         return c.TapesApi.MountStatusTapeByPool(x, "p 1", "T/1").Execute();
       })},
      {"TapesApi.MountStatusTapeByTapeLibrary",
       {"GET", "/api/v2/tape_libraries/L:1/tapes/T%2F1/mount", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {500, M::kNone}},
       Returns<MountStatus>([](const APIClient& c, const Context& x) {
         // Same ending as the two rows before it, under a library. The answer is read as a
         // MountStatus and not as a Tape, although the path starts like that of
         // ShowTapeByTapeLibrary.
         return c.TapesApi.MountStatusTapeByTapeLibrary(x, "L:1", "T/1").Execute();
       })},
      {"TapesApi.ShowTapeStat",
       {"GET", "/api/v2/tapes/T%2F1/tape_stat", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {500, M::kNone}},
       Returns<TapeStat>(
           [](const APIClient& c, const Context& x) { return c.TapesApi.ShowTapeStat(x, "T/1").Execute(); })},
      {"TapesApi.ShowTapeStatByPool",
       {"GET", "/api/v2/pools/p%201/tapes/T%2F1/tape_stat", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {500, M::kNone}},
       Returns<TapeStat>([](const APIClient& c, const Context& x) {
         // Two different escapes meet in one path: the blank of the pool id as %20 and the slash
         // of the tape id as %2F. Each segment is escaped by itself, so the slashes between
         // segments stay as they are.
         return c.TapesApi.ShowTapeStatByPool(x, "p 1", "T/1").Execute();
       })},
      {"TapesApi.ShowTapeStatByTapeLibrary",
       {"GET", "/api/v2/tape_libraries/L:1/tapes/T%2F1/tape_stat", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {500, M::kNone}},
       Returns<TapeStat>([](const APIClient& c, const Context& x) {
         // The singular tape_stat below one tape gives a single TapeStat, while the top-level
         // tape_stats of IndexTapeStats gives a collection.
         return c.TapesApi.ShowTapeStatByTapeLibrary(x, "L:1", "T/1").Execute();
       })},
      {"TapesApi.DestroyTape",
       {"DELETE", "/api/v2/tapes/T%2F1", kNone, kNone, kKey, kNoBody},
       {{404, M::kNone}, {422, M::kNone}},
       Returns<void>([](const APIClient& c, const Context& x) { return c.TapesApi.DestroyTape(x, "T/1").Execute(); })},
      {"TapeLibrariesApi.IndexTapeLibraries",
       {"GET",
        "/api/v2/tape_libraries?acs=acs&comment=comment&device=device&firmware=firmware&id=id"
        "&io_slots=io_slots&io_slots_address=io_slots_address&libso=libso&limit=20&name=name&offset=0"
        "&price=price&product=product&protocol=protocol&serial=serial&sort_by=barcode%7C-id"
        "&status=status&storage_slots=storage_slots&storage_slots_address=storage_slots_address"
        "&vendor=vendor",
        kJson, kNone, kKey, kNoBody},
       {{404, M::kNone}, {422, M::kNone}},
       Returns<TapeLibraryCollection>([](const APIClient& c, const Context& x) {
         // The chain is written out because these filters are used by no other list here. Acs
         // takes text although the record's own acs is a number. Where one key begins another, the
         // shorter comes first in the target: io_slots before io_slots_address, storage_slots
         // before storage_slots_address.
         return c.TapeLibrariesApi.IndexTapeLibraries(x)
             .Limit(20)
             .Offset(0)
             .SortBy({"barcode", "-id"})
             .Id("id")
             .Name("name")
             .Serial("serial")
             .Comment("comment")
             .Protocol("protocol")
             .Vendor("vendor")
             .Product("product")
             .Firmware("firmware")
             .Device("device")
             .Libso("libso")
             .Acs("acs")
             .Status("status")
             .StorageSlots("storage_slots")
             .StorageSlotsAddress("storage_slots_address")
             .IoSlots("io_slots")
             .IoSlotsAddress("io_slots_address")
             .Price("price")
             .Execute();
       })},
      {"TapeLibrariesApi.CreateTapeLibrary",
       {"POST", "/api/v2/tape_libraries", kJson, kJson, kKey, kLibraryJson},
       {{422, M::kModelError}, {404, M::kNone}},
       Returns<TapeLibrary>([](const APIClient& c, const Context& x) {
         // The body is handed over by its own setter and not as an argument of CreateTapeLibrary,
         // so it can be forgotten; MissingBodySendsNothing covers that case. For writes the
         // modelled status is 422, and 404 yields no model, the reverse of what the show rows
         // expect for 404.
         return c.TapeLibrariesApi.CreateTapeLibrary(x).TapeLibraryBody(SampleLibrary()).Execute();
       })},
      {"TapeLibrariesApi.ShowTapeLibrary",
       {"GET", "/api/v2/tape_libraries/L:1", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {500, M::kNone}},
       Returns<TapeLibrary>([](const APIClient& c, const Context& x) {
         // The colon needs no escape inside a path segment, so L%3A1 would be a mismatch here even
         // though a server would decode it to the same id.
         return c.TapeLibrariesApi.ShowTapeLibrary(x, "L:1").Execute();
       })},
      {"TapeLibrariesApi.UpdateTapeLibrary",
       {"PUT", "/api/v2/tape_libraries/L:1", kJson, kJson, kKey, kLibraryJson},
       {{422, M::kModelError}, {404, M::kNone}},
       Returns<TapeLibrary>([](const APIClient& c, const Context& x) {
         // The id travels in the path alone; the body is byte for byte the one of the create row.
         // Accept and Content-Type are both JSON, since the updated record is read from the
         // answer.
         return c.TapeLibrariesApi.UpdateTapeLibrary(x, "L:1").TapeLibraryBody(SampleLibrary()).Execute();
       })},
      {"TapeLibrariesApi.DestroyTapeLibrary",
       {"DELETE", "/api/v2/tape_libraries/L:1", kNone, kNone, kKey, kNoBody},
       {{404, M::kNone}, {422, M::kNone}},
       Returns<void>([](const APIClient& c, const Context& x) {
         // A delete reads no result, hence Returns<void>, and the row expects neither an Accept
         // nor a Content-Type header value. The API key is still required.
         return c.TapeLibrariesApi.DestroyTapeLibrary(x, "L:1").Execute();
       })},
      {"TapeLibrariesApi.IndexTapeLibraryDevices",
       {"GET", "/api/v2/tape_libraries/-/devices?job_id=j+1", kJson, kNone, kKey, kNoBody},
       {{500, M::kActiveJobStatus}, {404, M::kNone}, {422, M::kNone}},
       Returns<TapeLibraryDeviceCollectionOrActiveJobStatus>([](const APIClient& c, const Context& x) {
         // The call takes no library, and the "-" in the path is a fixed segment. The blank in "j
         // 1" is sent as a plus sign, the form encoding of query values. The result can be a
         // device collection or the status of a running job, and a 500 answer also carries an
         // ActiveJobStatus as its error model.
         return c.TapeLibrariesApi.IndexTapeLibraryDevices(x).JobId("j 1").Execute();
       })},
      {"TapeDrivesApi.IndexTapeDrives",
       {"GET",
        "/api/v2/tape_drives?acs=acs&bandwidth=bandwidth&barcode=barcode&comment=comment&device=device"
        "&firmware=firmware&full=full&id=id&libso=libso&limit=20&lsm=lsm&mount_count=mount_count"
        "&name=name&offset=0&panel=panel&product=product&scsi_address=scsi_address&serial=serial"
        "&sgdevice=sgdevice&sort_by=barcode%7C-id&status=status&tape_library_id=tape_library_id"
        "&task_id=task_id&transport=transport&use_by=use_by"
        "&use_file_name_processed=use_file_name_processed"
        "&use_file_processed_size=use_file_processed_size"
        "&use_file_size_to_process=use_file_size_to_process&use_to=use_to&vendor=vendor",
        kJson, kNone, kKey, kNoBody},
       {{404, M::kNone}, {422, M::kNone}},
       Returns<TapeDriveCollection>([](const APIClient& c, const Context& x) {
         // The library is a filter in this list, so its setter is added to the shared ones. Its
         // key sorts after status and before task_id, because "tap" comes before "tas".
         return WithDriveListQuery(c.TapeDrivesApi.IndexTapeDrives(x)).TapeLibraryId("tape_library_id").Execute();
       })},
      {"TapeDrivesApi.IndexTapeDrivesByTapeLibrary",
       {"GET",
        "/api/v2/tape_libraries/L:1/tape_drives?acs=acs&bandwidth=bandwidth&barcode=barcode"
        "&comment=comment&device=device&firmware=firmware&full=full&id=id&libso=libso&limit=20&lsm=lsm"
        "&mount_count=mount_count&name=name&offset=0&panel=panel&product=product"
        "&scsi_address=scsi_address&serial=serial&sgdevice=sgdevice&sort_by=barcode%7C-id&status=status"
        "&task_id=task_id&transport=transport&use_by=use_by"
        "&use_file_name_processed=use_file_name_processed"
        "&use_file_processed_size=use_file_processed_size"
        "&use_file_size_to_process=use_file_size_to_process&use_to=use_to&vendor=vendor",
        kJson, kNone, kKey, kNoBody},
       {{404, M::kNone}, {422, M::kNone}},
       Returns<TapeDriveCollection>([](const APIClient& c, const Context& x) {
         // The shared filters are the whole query here. The library id appears once, in the path,
         // and a tape_library_id in the query would be a mismatch.
         return WithDriveListQuery(c.TapeDrivesApi.IndexTapeDrivesByTapeLibrary(x, "L:1")).Execute();
       })},
      {"TapeDrivesApi.IndexTapeDriveStats",
       {"GET", "/api/v2/tape_drive_stats?offset=5", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {500, M::kNone}},
       Returns<TapeDriveStatCollection>([](const APIClient& c, const Context& x) {
         // Offset is set without a limit, so the target holds offset=5 alone: no default page size
         // is filled in by the client.
         return c.TapeDrivesApi.IndexTapeDriveStats(x).Offset(5).Execute();
       })},
      {"TapeDrivesApi.ShowTapeDrive",
       {"GET", "/api/v2/tape_drives/S%3B1", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {500, M::kNone}},
       Returns<TapeDrive>(
           [](const APIClient& c, const Context& x) { return c.TapeDrivesApi.ShowTapeDrive(x, "S;1").Execute(); })},
      {"TapeDrivesApi.ShowTapeDriveByTapeLibrary",
       {"GET", "/api/v2/tape_libraries/L:1/tape_drives/S%3B1", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {500, M::kNone}},
       Returns<TapeDrive>([](const APIClient& c, const Context& x) {
         // One path with a reserved character that stays (the colon of the library) and one that
         // is escaped (the semicolon of the serial, as %3B).
         return c.TapeDrivesApi.ShowTapeDriveByTapeLibrary(x, "L:1", "S;1").Execute();
       })},
      {"TapeDrivesApi.ShowTapeDriveStat",
       {"GET", "/api/v2/tape_drives/S%3B1/tape_drive_stat", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {500, M::kNone}},
       Returns<TapeDriveStat>(
           [](const APIClient& c, const Context& x) { return c.TapeDrivesApi.ShowTapeDriveStat(x, "S;1").Execute(); })},
      {"TapeDrivesApi.CreateTapeDriveByTapeLibrary",
       {"POST", "/api/v2/tape_libraries/L:1/tape_drives", kJson, kJson, kKey, kDriveJson},
       {{422, M::kModelError}, {404, M::kNone}},
       Returns<TapeDrive>([](const APIClient& c, const Context& x) {
         // The path says library "L:1" while the body says tape_library_id 2. Both go out as
         // given; the client neither compares them nor copies one into the other.
         return c.TapeDrivesApi.CreateTapeDriveByTapeLibrary(x, "L:1").TapeDriveBody(SampleDrive()).Execute();
       })},
      {"TapeDrivesApi.UpdateTapeDrive",
       {"PUT", "/api/v2/tape_drives/S%3B1", kJson, kJson, kKey, kDriveJson},
       {{422, M::kModelError}, {404, M::kNone}},
       Returns<TapeDrive>([](const APIClient& c, const Context& x) {
         // The drive is addressed by the serial given as argument, "S;1", and the body's own
         // serial "S1" is sent beside it unchanged.
         return c.TapeDrivesApi.UpdateTapeDrive(x, "S;1").TapeDriveBody(SampleDrive()).Execute();
       })},
      {"TapeDrivesApi.UpdateTapeDriveByTapeLibrary",
       {"PUT", "/api/v2/tape_libraries/L:1/tape_drives/S%3B1", kJson, kJson, kKey, kDriveJson},
       {{422, M::kModelError}, {404, M::kNone}},
       Returns<TapeDrive>([](const APIClient& c, const Context& x) {
         // Library first, then serial, as in the path. The request differs from UpdateTapeDrive in
         // its target alone; method, headers, body and error models are the same.
         return c.TapeDrivesApi.UpdateTapeDriveByTapeLibrary(x, "L:1", "S;1").TapeDriveBody(SampleDrive()).Execute();
       })},
      {"TapeDrivesApi.DestroyTapeDrive",
       {"DELETE", "/api/v2/tape_drives/S%3B1", kNone, kNone, kKey, kNoBody},
       {{404, M::kNone}, {422, M::kNone}},
       Returns<void>(
           [](const APIClient& c, const Context& x) { return c.TapeDrivesApi.DestroyTapeDrive(x, "S;1").Execute(); })},
      {"TapeDrivesApi.DestroyTapeDriveByTapeLibrary",
       {"DELETE", "/api/v2/tape_libraries/L:1/tape_drives/S%3B1", kNone, kNone, kKey, kNoBody},
       {{404, M::kNone}, {422, M::kNone}},
       Returns<void>([](const APIClient& c, const Context& x) {
         // Even with two path segments to fill, the delete sends no body and reads no result, like
         // the shorter form above.
         return c.TapeDrivesApi.DestroyTapeDriveByTapeLibrary(x, "L:1", "S;1").Execute();
       })},
      {"TapeDrivesApi.IndexTapeDriveDevices",
       {"GET", "/api/v2/tape_libraries/L:1/tape_drives/-/devices", kJson, kNone, kKey, kNoBody},
       {{500, M::kActiveJobStatus}, {404, M::kNone}, {422, M::kNone}},
       Returns<TapeDriveDeviceCollectionOrActiveJobStatus>([](const APIClient& c, const Context& x) {
         // Here the library is a real path argument, and the "-" takes the place where a drive's
         // serial stands in the other paths. No query value is set, so the target ends at
         // "devices" without a question mark.
         return c.TapeDrivesApi.IndexTapeDriveDevices(x, "L:1").Execute();
       })},

  };
}

// Adds nothing of its own; it gives these tests their suite name, while the client and the plain
// context used below come from the base fixture.
class TapeOperationsTest : public kvtest::WireTableTest {};

TEST_F(TapeOperationsTest, EveryOperationOnTheWire) {
  const auto rows = TapeRows();
  // The numbers are the rows of TapeRows counted by the service name before the dot, 14 + 6 + 12 =
  // 32. Adding or removing a row means changing its number here as well.
  ExpectOperations(rows, {{"TapesApi", 14}, {"TapeLibrariesApi", 6}, {"TapeDrivesApi", 12}});
  CheckRows(rows);
}

// The five calls are the create and update operations of the table above, the ones whose rows send
// a body.
TEST_F(TapeOperationsTest, MissingBodySendsNothing) {
  // Each entry gives a name for messages, a call that leaves out the body setter, and the full
  // error text. The text names the body parameter in its camel case form, not the record type.
  CheckRequired({
      {"CreateTapeLibrary", Returns<TapeLibrary>([](const APIClient& c, const Context& x) {
         // Building the request without a body is allowed; the error comes from Execute, which is
         // why each call here runs to the end of its chain.
         return c.TapeLibrariesApi.CreateTapeLibrary(x).Execute();
       }),
       "tapeLibraryBody is required and must be specified"},
      {"UpdateTapeLibrary", Returns<TapeLibrary>([](const APIClient& c, const Context& x) {
         // The ids are plain ones, since no request goes out and so there is no target to compare.
         return c.TapeLibrariesApi.UpdateTapeLibrary(x, "L1").Execute();
       }),
       "tapeLibraryBody is required and must be specified"},
      {"CreateTapeDriveByTapeLibrary", Returns<TapeDrive>([](const APIClient& c, const Context& x) {
         return c.TapeDrivesApi.CreateTapeDriveByTapeLibrary(x, "L1").Execute();
       }),
       "tapeDriveBody is required and must be specified"},
      {"UpdateTapeDrive", Returns<TapeDrive>([](const APIClient& c, const Context& x) {
         // A path argument that is present does not make up for the missing body: the serial is
         // given, and the error still names tapeDriveBody.
         return c.TapeDrivesApi.UpdateTapeDrive(x, "S1").Execute();
       }),
       "tapeDriveBody is required and must be specified"},
      {"UpdateTapeDriveByTapeLibrary", Returns<TapeDrive>([](const APIClient& c, const Context& x) {
         return c.TapeDrivesApi.UpdateTapeDriveByTapeLibrary(x, "L1", "S1").Execute();
       }),
       "tapeDriveBody is required and must be specified"},
  });
}

// Only set slots are sent, an empty text too; a setter gives a changed copy
// and leaves the request it was called on as it was.
TEST_F(TapeOperationsTest, ListsSendOnlyTheSetQuery) {
  // The request keeps the context it was built with, so it can be executed later without being
  // given one again.
  const auto base = client->TapeDrivesApi.IndexTapeDrives(plain);
  const auto first = base.Limit(10);
  // Limit(20) replaces the 10 taken over from first, so limit appears once. The empty text and the
  // empty list both count as set and are sent as "barcode=" and "sort_by=".
  const auto second = first.Limit(20).Barcode("").SortBy({});
  // All three requests exist before the first is sent. Had Limit(10) changed base itself, the
  // first case would send ?limit=10 instead of a bare path.
  const std::pair<ApiIndexTapeDrivesRequest, const char*> cases[] = {
      {base, "/api/v2/tape_drives"},
      {first, "/api/v2/tape_drives?limit=10"},
      {second, "/api/v2/tape_drives?barcode=&limit=20&sort_by="},
  };
  for (const auto& [request, target] : cases) {
    kvtest::WireOutcome out;
    // The client and context offered to the call are ignored, because the request under test
    // already holds its own.
    auto sent = Send(Returns<TapeDriveCollection>([&](const APIClient&, const Context&) { return request.Execute(); }),
                     plain, out);
    // The message is evaluated only when the check fails, which is exactly when there is an error
    // to read the text from.
    EXPECT_FALSE(out.error) << out.error->Text();
    EXPECT_EQ(sent.target, target);
  }
}

}  // namespace
}  // namespace sdk
