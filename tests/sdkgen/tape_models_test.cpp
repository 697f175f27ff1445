// Every record of the tape services read from JSON and written back: each
// fixture holds all keys of its record (one in other letter case) with a
// value of the key's own type, and 64-bit values beyond 2^53 where the record
// is 64-bit. Written back, the keys come in byte order. Each 32-bit field is
// then given 2147483648: that field alone reads as a present 0, and reading
// reports the mismatch.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/model_support.h"
#include "sdk/model_tape.h"
#include "sdk/model_tape_collection.h"
#include "sdk/model_tape_drive.h"
#include "sdk/model_tape_drive_collection.h"
#include "sdk/model_tape_drive_device.h"
#include "sdk/model_tape_drive_device_collection.h"
#include "sdk/model_tape_drive_stat.h"
#include "sdk/model_tape_drive_stat_collection.h"
#include "sdk/model_tape_library.h"
#include "sdk/model_tape_library_collection.h"
#include "sdk/model_tape_library_device.h"
#include "sdk/model_tape_library_device_collection.h"
#include "sdk/model_tape_stat.h"
#include "sdk/model_tape_stat_collection.h"
#include "tests/sdkgen/json_members.h"
#include "tests/sdkgen/model_round_trip.h"

namespace sdk {
namespace {

using kvtest::ModelCase;
using kvtest::ReadAndWrite;
using kvtest::ReadBack;

// One table serves two tests: the first uses the name, reader, input and output of each entry, the
// second also uses the last list, the keys of the 32-bit fields. The vector is a function-local
// static, so it is built on the first call and shared from then on. It is handed out as const, so
// one test cannot change the fixtures the other one sees.
const std::vector<ModelCase>& TapeModels() {
  // Rules for a new entry: the input must be an object with at least one member and must end
  // exactly in its closing brace, because the 32-bit test cuts off the last character and appends
  // another member. The output is compared as text, so its keys need strict byte order, where an
  // underscore sorts before lower-case letters: "mount_count" comes before "mounted", and
  // "read_duty_cycle" before "ready_duty_cycle". A key given in capitals in the input appears in
  // lower case in the output, and a zero offset such as "+00:00" is written as "Z".
  static const std::vector<ModelCase> cases = {
      // id, tape_library_id, free and max are 64-bit (beyond 2^53 read exactly); the dates keep their
      // offsets, their fractions written without trailing zeros.
      {"Tape",
       ReadAndWrite<Tape>,
       R"({"id":9007199254740993,"tape_library_id":4294967296,"POOL_ID":2147483647,"barcode":"T00042L6",)"
       R"("location":"slot 12","type":"LTO-8","locked":1,"scratch":0,"cleaning":-1,"write_protect":["hw",)"
       R"("sw"],"mounted":1,"ejected":0,"known":1,"mount_count":57,"date_in":"2024-02-29T12:30:00.500+05:30",)"
       R"("date_move":"2024-03-01T08:00:00Z","free":12000000000000,"max":9223372036854775807,)"
       R"("last_size_update":"2024-03-02T09:15:30.123456789Z","last_maintenance":"2023-12-31T23:59:59-01:00",)"
       R"("last_repack":"2024-01-15T00:00:00.000+00:00","repack_status":-2147483648,"force_import_type":2,)"
       R"("need_to_check":0})",
       R"({"barcode":"T00042L6","cleaning":-1,"date_in":"2024-02-29T12:30:00.5+05:30",)"
       R"("date_move":"2024-03-01T08:00:00Z","ejected":0,"force_import_type":2,"free":12000000000000,)"
       R"("id":9007199254740993,"known":1,"last_maintenance":"2023-12-31T23:59:59-01:00",)"
       R"("last_repack":"2024-01-15T00:00:00Z","last_size_update":"2024-03-02T09:15:30.123456789Z",)"
       R"("location":"slot 12","locked":1,"max":9223372036854775807,"mount_count":57,"mounted":1,)"
       R"("need_to_check":0,"pool_id":2147483647,"repack_status":-2147483648,"scratch":0,)"
       R"("tape_library_id":4294967296,"type":"LTO-8","write_protect":["hw","sw"]})",
       {"pool_id", "locked", "scratch", "cleaning", "mounted", "ejected", "known", "mount_count", "repack_status",
        "force_import_type", "need_to_check"}},
      {"TapeCollection",
       ReadAndWrite<TapeCollection>,
       R"({"count":1,"TAPES":[{"barcode":"T1","id":4294967296},{}]})",
       R"({"count":1,"tapes":[{"barcode":"T1","id":4294967296},{}]})",
       {"count"}},
      // Every counter is 32-bit, the byte counters too; write_protect is a number here.
      {"TapeStat",
       ReadAndWrite<TapeStat>,
       R"({"log_time":"2024-03-01 10:00:00","BARCODE":"T00042L6","mounts":1,"datasets_written":2,)"
       R"("datasets_read":3,"recovered_write_data_errors":4,"unrecovered_write_data_errors":5,)"
       R"("write_servo_errors":6,"unrecovered_write_servo_errors":7,"recovered_read_errors":8,)"
       R"("unrecovered_read_errors":9,"last_mount_unrecovered_write_errors":10,)"
       R"("last_mount_unrecovered_read_errors":11,"last_mount_mbytes_written":12,"last_mount_mbytes_read":13,)"
       R"("lifetime_mbytes_written":14,"lifetime_mbytes_read":15,"last_load_write_compression_ratio":16,)"
       R"("last_load_read_compression_ratio":17,"medium_mount_time":18,"medium_ready_time":19,)"
       R"("total_native_capacity":20,"total_used_native_capacity":21,"write_protect":22,"worm":-2147483648,)"
       R"("beginning_of_medium_passes":24,"middle_of_tape_passes":25,"read_compression_ratio":26,)"
       R"("write_compression_ratio":27,"mbytes_transferred_to_app_client":28,)"
       R"("bytes_transferred_to_app_client":29,"mbytes_read_from_medium":30,)"
       R"("bytes_read_from_medium":2147483647,"mbytes_transferred_from_app_client":32,)"
       R"("bytes_transferred_from_app_client":33,"mbytes_written_to_medium":34,"bytes_written_to_medium":35,)"
       R"("data_compression_enabled":36,"partition_0_remaining_capacity":37,)"
       R"("partition_1_remaining_capacity":38,"partition_0_maximum_capacity":39,)"
       R"("partition_1_maximum_capacity":40})",
       R"({"barcode":"T00042L6","beginning_of_medium_passes":24,"bytes_read_from_medium":2147483647,)"
       R"("bytes_transferred_from_app_client":33,"bytes_transferred_to_app_client":29,)"
       R"("bytes_written_to_medium":35,"data_compression_enabled":36,"datasets_read":3,"datasets_written":2,)"
       R"("last_load_read_compression_ratio":17,"last_load_write_compression_ratio":16,)"
       R"("last_mount_mbytes_read":13,"last_mount_mbytes_written":12,"last_mount_unrecovered_read_errors":11,)"
       R"("last_mount_unrecovered_write_errors":10,"lifetime_mbytes_read":15,"lifetime_mbytes_written":14,)"
       R"("log_time":"2024-03-01 10:00:00","mbytes_read_from_medium":30,)"
       R"("mbytes_transferred_from_app_client":32,"mbytes_transferred_to_app_client":28,)"
       R"("mbytes_written_to_medium":34,"medium_mount_time":18,"medium_ready_time":19,)"
       R"("middle_of_tape_passes":25,"mounts":1,"partition_0_maximum_capacity":39,)"
       R"("partition_0_remaining_capacity":37,"partition_1_maximum_capacity":40,)"
       R"("partition_1_remaining_capacity":38,"read_compression_ratio":26,"recovered_read_errors":8,)"
       R"("recovered_write_data_errors":4,"total_native_capacity":20,"total_used_native_capacity":21,)"
       R"("unrecovered_read_errors":9,"unrecovered_write_data_errors":5,"unrecovered_write_servo_errors":7,)"
       R"("worm":-2147483648,"write_compression_ratio":27,"write_protect":22,"write_servo_errors":6})",
       {"mounts",
        "datasets_written",
        "datasets_read",
        "recovered_write_data_errors",
        "unrecovered_write_data_errors",
        "write_servo_errors",
        "unrecovered_write_servo_errors",
        "recovered_read_errors",
        "unrecovered_read_errors",
        "last_mount_unrecovered_write_errors",
        "last_mount_unrecovered_read_errors",
        "last_mount_mbytes_written",
        "last_mount_mbytes_read",
        "lifetime_mbytes_written",
        "lifetime_mbytes_read",
        "last_load_write_compression_ratio",
        "last_load_read_compression_ratio",
        "medium_mount_time",
        "medium_ready_time",
        "total_native_capacity",
        "total_used_native_capacity",
        "write_protect",
        "worm",
        "beginning_of_medium_passes",
        "middle_of_tape_passes",
        "read_compression_ratio",
        "write_compression_ratio",
        "mbytes_transferred_to_app_client",
        "bytes_transferred_to_app_client",
        "mbytes_read_from_medium",
        "bytes_read_from_medium",
        "mbytes_transferred_from_app_client",
        "bytes_transferred_from_app_client",
        "mbytes_written_to_medium",
        "bytes_written_to_medium",
        "data_compression_enabled",
        "partition_0_remaining_capacity",
        "partition_1_remaining_capacity",
        "partition_0_maximum_capacity",
        "partition_1_maximum_capacity"}},
      {"TapeStatCollection",
       ReadAndWrite<TapeStatCollection>,
       R"({"tape_stats":[{"mounts":3,"barcode":"T1"}],"COUNT":1})",
       R"({"count":1,"tape_stats":[{"barcode":"T1","mounts":3}]})",
       {"count"}},
      // Three keys keep the wire's spelling "occured".
      {"TapeDriveStat",
       ReadAndWrite<TapeDriveStat>,
       R"({"log_time":"2024-03-01 10:00:00","SERIAL":"DRV-7","total_corrected_write_errors":100,)"
       R"("total_write_retries":101,"total_write_kbytes_processed":102,"total_uncorrected_write_errors":103,)"
       R"("total_corrected_read_errors":104,"total_read_retries":105,"total_read_kbytes_processed":106,)"
       R"("total_uncorrected_read_errors":107,"total_channel_write_bytes":2147483647,)"
       R"("total_device_write_bytes":109,"total_device_read_bytes":110,"total_channel_read_bytes":111,)"
       R"("cleaning_requested":112,"total_mbytes_processed_since_cleaning":113,"lifetime_load_cycles":114,)"
       R"("lifetime_cleaning_cycles":115,"lifetime_power_on_time":116,"lifetime_volume_loads":117,)"
       R"("lifetime_cleaning_operations":118,"lifetime_power_on_hours":119,"lifetime_medium_motion":120,)"
       R"("lifetime_meters_of_tape_processed":121,)"
       R"("lifetime_medium_motion_when_incompatible_medium_was_loaded":122,)"
       R"("lifetime_power_on_hours_when_temperature_cond_occured":123,)"
       R"("lifetime_power_on_hours_when_power_consumption_cond_occured":124,)"
       R"("medium_motion_hours_last_success_cleaning":125,"medium_motion_hours_second_success_cleaning":126,)"
       R"("medium_motion_hours_third_success_cleaning":127,)"
       R"("lifetime_power_on_emergency_eject_occured":-2147483648,"lifetime_power_cycles":129,)"
       R"("volume_loads_last_param_reset":130,"hard_write_errors":131,"hard_read_errors":132,)"
       R"("read_duty_cycle":133,"write_duty_cycle":134,"activity_duty_cycle":135,)"
       R"("volume_not_present_duty_cycle":136,"ready_duty_cycle":137,"accumulated_transitions_to_active":138,)"
       R"("accumulated_transitions_to_idle":139})",
       R"({"accumulated_transitions_to_active":138,"accumulated_transitions_to_idle":139,)"
       R"("activity_duty_cycle":135,"cleaning_requested":112,"hard_read_errors":132,"hard_write_errors":131,)"
       R"("lifetime_cleaning_cycles":115,"lifetime_cleaning_operations":118,"lifetime_load_cycles":114,)"
       R"("lifetime_medium_motion":120,"lifetime_medium_motion_when_incompatible_medium_was_loaded":122,)"
       R"("lifetime_meters_of_tape_processed":121,"lifetime_power_cycles":129,)"
       R"("lifetime_power_on_emergency_eject_occured":-2147483648,"lifetime_power_on_hours":119,)"
       R"("lifetime_power_on_hours_when_power_consumption_cond_occured":124,)"
       R"("lifetime_power_on_hours_when_temperature_cond_occured":123,"lifetime_power_on_time":116,)"
       R"("lifetime_volume_loads":117,"log_time":"2024-03-01 10:00:00",)"
       R"("medium_motion_hours_last_success_cleaning":125,"medium_motion_hours_second_success_cleaning":126,)"
       R"("medium_motion_hours_third_success_cleaning":127,"read_duty_cycle":133,"ready_duty_cycle":137,)"
       R"("serial":"DRV-7","total_channel_read_bytes":111,"total_channel_write_bytes":2147483647,)"
       R"("total_corrected_read_errors":104,"total_corrected_write_errors":100,"total_device_read_bytes":110,)"
       R"("total_device_write_bytes":109,"total_mbytes_processed_since_cleaning":113,)"
       R"("total_read_kbytes_processed":106,"total_read_retries":105,"total_uncorrected_read_errors":107,)"
       R"("total_uncorrected_write_errors":103,"total_write_kbytes_processed":102,"total_write_retries":101,)"
       R"("volume_loads_last_param_reset":130,"volume_not_present_duty_cycle":136,"write_duty_cycle":134})",
       {"total_corrected_write_errors",
        "total_write_retries",
        "total_write_kbytes_processed",
        "total_uncorrected_write_errors",
        "total_corrected_read_errors",
        "total_read_retries",
        "total_read_kbytes_processed",
        "total_uncorrected_read_errors",
        "total_channel_write_bytes",
        "total_device_write_bytes",
        "total_device_read_bytes",
        "total_channel_read_bytes",
        "cleaning_requested",
        "total_mbytes_processed_since_cleaning",
        "lifetime_load_cycles",
        "lifetime_cleaning_cycles",
        "lifetime_power_on_time",
        "lifetime_volume_loads",
        "lifetime_cleaning_operations",
        "lifetime_power_on_hours",
        "lifetime_medium_motion",
        "lifetime_meters_of_tape_processed",
        "lifetime_medium_motion_when_incompatible_medium_was_loaded",
        "lifetime_power_on_hours_when_temperature_cond_occured",
        "lifetime_power_on_hours_when_power_consumption_cond_occured",
        "medium_motion_hours_last_success_cleaning",
        "medium_motion_hours_second_success_cleaning",
        "medium_motion_hours_third_success_cleaning",
        "lifetime_power_on_emergency_eject_occured",
        "lifetime_power_cycles",
        "volume_loads_last_param_reset",
        "hard_write_errors",
        "hard_read_errors",
        "read_duty_cycle",
        "write_duty_cycle",
        "activity_duty_cycle",
        "volume_not_present_duty_cycle",
        "ready_duty_cycle",
        "accumulated_transitions_to_active",
        "accumulated_transitions_to_idle"}},
      {"TapeDriveStatCollection",
       ReadAndWrite<TapeDriveStatCollection>,
       R"({"count":2,"TAPE_DRIVE_STATS":[{"serial":"D1","hard_read_errors":0}]})",
       R"({"count":2,"tape_drive_stats":[{"hard_read_errors":0,"serial":"D1"}]})",
       {"count"}},
      // The id is 32-bit here, unlike a tape's tape_library_id.
      {"TapeLibrary",
       ReadAndWrite<TapeLibrary>,
       R"({"serial":"LIB-1","protocol":"scsi","vendor":"ACME","product":"TL-48","firmware":"1.2",)"
       R"("device":"/dev/sg3","acs":0,"storage_slots":48,"storage_slots_address":1000,"IO_SLOTS":4,)"
       R"("io_slots_address":10,"id":2147483647,"name":"lib","comment":"c","libso":"libx.so",)"
       R"("status":"online","ready":true,"price":"12.5"})",
       R"({"acs":0,"comment":"c","device":"/dev/sg3","firmware":"1.2","id":2147483647,"io_slots":4,)"
       R"("io_slots_address":10,"libso":"libx.so","name":"lib","price":"12.5","product":"TL-48",)"
       R"("protocol":"scsi","ready":true,"serial":"LIB-1","status":"online","storage_slots":48,)"
       R"("storage_slots_address":1000,"vendor":"ACME"})",
       {"acs", "storage_slots", "storage_slots_address", "io_slots", "io_slots_address", "id"}},
      {"TapeLibraryCollection",
       ReadAndWrite<TapeLibraryCollection>,
       R"({"tape_libraries":[{"ready":false,"id":1}],"COUNT":1})",
       R"({"count":1,"tape_libraries":[{"id":1,"ready":false}]})",
       {"count"}},
      // Every number is 32-bit: tape_library_id and the two file sizes too.
      {"TapeDrive",
       ReadAndWrite<TapeDrive>,
       R"({"serial":"DRV-7","scsi_address":3,"vendor":"ACME","product":"ULT3580","firmware":"Q3F1",)"
       R"("device":"/dev/nst0","SGDEVICE":"/dev/sg4","id":7,"tape_library_id":2147483647,"name":"drive 1",)"
       R"("comment":"c","libso":"x.so","acs":0,"lsm":1,"panel":2,"transport":3,"status":"idle","full":1,)"
       R"("mount_count":99,"use_to":"write","use_by":"task","barcode":"T1","task_id":12,)"
       R"("use_file_processed_size":2147483647,"use_file_size_to_process":-1,)"
       R"("use_file_name_processed":"/a/b","bandwidth":300})",
       R"({"acs":0,"bandwidth":300,"barcode":"T1","comment":"c","device":"/dev/nst0","firmware":"Q3F1",)"
       R"("full":1,"id":7,"libso":"x.so","lsm":1,"mount_count":99,"name":"drive 1","panel":2,)"
       R"("product":"ULT3580","scsi_address":3,"serial":"DRV-7","sgdevice":"/dev/sg4","status":"idle",)"
       R"("tape_library_id":2147483647,"task_id":12,"transport":3,"use_by":"task",)"
       R"("use_file_name_processed":"/a/b","use_file_processed_size":2147483647,)"
       R"("use_file_size_to_process":-1,"use_to":"write","vendor":"ACME"})",
       {"scsi_address", "id", "tape_library_id", "acs", "lsm", "panel", "transport", "full", "mount_count", "task_id",
        "use_file_processed_size", "use_file_size_to_process", "bandwidth"}},
      {"TapeDriveCollection",
       ReadAndWrite<TapeDriveCollection>,
       R"({"count":1,"TAPE_DRIVES":[{"serial":"DRV-7","id":7}]})",
       R"({"count":1,"tape_drives":[{"id":7,"serial":"DRV-7"}]})",
       {"count"}},
      {"TapeDriveDevice",
       ReadAndWrite<TapeDriveDevice>,
       R"({"SERIAL":"DRV-7","scsi_address":3,"vendor":"ACME","product":"ULT3580","firmware":"Q3F1",)"
       R"("device":"/dev/nst0","sgdevice":"/dev/sg4"})",
       R"({"device":"/dev/nst0","firmware":"Q3F1","product":"ULT3580","scsi_address":3,"serial":"DRV-7",)"
       R"("sgdevice":"/dev/sg4","vendor":"ACME"})",
       {"scsi_address"}},
      {"TapeLibraryDevice",
       ReadAndWrite<TapeLibraryDevice>,
       R"({"serial":"LIB-1","protocol":"scsi","vendor":"ACME","product":"TL-48","firmware":"1.2",)"
       R"("device":"/dev/sg3","ACS":0,"storage_slots":48,"storage_slots_address":1000,"io_slots":4,)"
       R"("io_slots_address":10})",
       R"({"acs":0,"device":"/dev/sg3","firmware":"1.2","io_slots":4,"io_slots_address":10,"product":"TL-48",)"
       R"("protocol":"scsi","serial":"LIB-1","storage_slots":48,"storage_slots_address":1000,)"
       R"("vendor":"ACME"})",
       {"acs", "storage_slots", "storage_slots_address", "io_slots", "io_slots_address"}},
      // The device lists have no count: one in the answer is not kept.
      {"TapeDriveDeviceCollection",
       ReadAndWrite<TapeDriveDeviceCollection>,
       R"({"count":1,"TAPE_DRIVES":[{"serial":"S1","scsi_address":4},{}]})",
       R"({"tape_drives":[{"scsi_address":4,"serial":"S1"},{}]})",
       {}},
      {"TapeLibraryDeviceCollection",
       ReadAndWrite<TapeLibraryDeviceCollection>,
       R"({"TAPE_LIBRARIES":[{"serial":"L1","io_slots":2}],"count":3})",
       R"({"tape_libraries":[{"io_slots":2,"serial":"L1"}]})",
       {}},

  };
  // Returning a reference is sound because the static outlives both tests, so the references their
  // loops take into the vector stay valid.
  return cases;
}

// Covers the successful path: each record takes its full fixture without an error and gives it
// back as one exact text. This is also the baseline for the 32-bit test, which starts from the
// same inputs and outputs and changes one member at a time.
TEST(TapeModels, EveryKeyIsReadAndWrittenBackInByteOrder) {
  // Without this check an entry dropped from the table would go unnoticed, since the loop would
  // simply run fewer times. The number must be raised together with the table when a record is
  // added: the 14 are seven plain records and their seven collections.
  ASSERT_EQ(TapeModels().size(), 14u);
  // The checks in the loop are EXPECTs, so one record that fails does not keep the later ones from
  // being tested.
  for (const ModelCase& c : TapeModels()) {
    // The read member holds ReadAndWrite instantiated for the entry's record type, which is how a
    // single vector can hold cases for fourteen different types. The result carries both the read
    // status and the JSON written afterwards, so the two can be judged separately.
    ReadBack got = c.read(c.input);
    // A set status means the read failed, an unset one that it succeeded. The message dereferences
    // the status, which is fine here because gtest evaluates the streamed operands only when the
    // expectation fails, that is, when the status is set.
    EXPECT_FALSE(got.status) << c.name << ": " << got.status->Text();
    // Comparing the whole text catches a lost key, an extra key, a wrong order and a changed value
    // alike. The tape id 9007199254740993 is 2^53 + 1, which a double cannot hold: a reader going
    // through one would write 9007199254740992 and fail here. For TapeStatCollection, "COUNT"
    // stands last in the input and comes out first as "count", and inside the list "barcode" moves
    // ahead of "mounts".
    EXPECT_EQ(got.json, c.output) << c.name;
  }
}

// Pins the upper edge of the 32-bit range from both sides. 2147483647 is the largest signed 32-bit
// value and is accepted in fixtures such as pool_id of Tape, while one more must be refused. Each
// key gets a read of its own, so an error can be tied to that key and not to another field that
// overflowed in the same input.
TEST(TapeModels, A32BitFieldRefusesTwoToThe31AndTheRestStillReads) {
  // The two device collections have an empty key list, so they pass through here without a single
  // read. Their fixtures are covered by the round-trip test alone.
  for (const ModelCase& c : TapeModels()) {
    // The keys in this list must be spelled as in the output, in lower case, even where the input
    // has capitals, because the same string is searched for in the error text and used to find the
    // member in the expected JSON.
    for (const std::string& key : c.narrow) {
      // Labels failures with record and field, for example "Tape.pool_id". The checks below do not
      // name the case themselves, and the same key, such as "count" or "acs", occurs in several
      // records.
      SCOPED_TRACE(c.name + "." + key);
      // A later member replaces an earlier one of the same key.
      const std::string input = c.input.substr(0, c.input.size() - 1) + ",\"" + key + "\":2147483648}";
      // For TapeCollection and "count" the text read here is
      // {"count":1,"TAPES":[{"barcode":"T1","id":4294967296},{}],"count":2147483648}. The field
      // first gets a good 1 and then the value that does not fit. For Tape the earlier member is
      // "POOL_ID" and the appended one "pool_id"; keys match regardless of letter case, so both go
      // to the same field.
      ReadBack got = c.read(input);
      // This has to be an ASSERT, because the next check dereferences the status. When it fails,
      // the whole test ends here and the remaining keys and records are not tried.
      ASSERT_TRUE(got.status) << "2147483648 was taken";
      // The error must name the field at fault. Only the presence of the key is checked, so the
      // rest of the wording can change without touching this test.
      EXPECT_NE(got.status->Text().find(key), std::string::npos) << got.status->Text();
      // The expected text is the normal output with this one value set to 0. For TapeCollection
      // that is {"count":0,"tapes":[{"barcode":"T1","id":4294967296},{}]}: neither the earlier 1
      // nor a missing "count" would pass. A value wrapped to 32 bits would show as -2147483648 and
      // fail as well. Since all other members must be unchanged, this also proves that a mismatch
      // in one field does not disturb its neighbours.
      EXPECT_EQ(got.json, kvtest::WithMember(c.output, key, "0"));
    }
  }
}

// The irregular points of the tape records, each where a plain reading
// would go wrong.
TEST(TapeModels, KeysAndTypesThatDifferBetweenRecords) {
  // A separate type from ModelCase, because these inputs may be expected to fail and have no list
  // of 32-bit keys. The entries are filled by position, so the order of the members here must
  // match the order in the table below.
  struct Case {
    // Used only in failure messages; it says which irregularity the entry is about.
    std::string name;
    // A plain function pointer, so that entries for Tape, TapeStat, TapeDrive and TapeDriveStat,
    // whose ReadAndWrite instances share this signature, fit into one array.
    ReadBack (*read)(std::string_view);
    // Holds just the key in question and, in most entries, a well-formed neighbour such as
    // "barcode" or "serial", which shows that the rest of the record is still read.
    std::string input;
    // Needed for failing entries too, because the record is written back even after a mismatch,
    // with the good fields in place.
    std::string output;
    // True when reading must report a mismatch. An unknown key is not one: it is dropped without
    // an error, so the entry with the double r expects false here and an output without those
    // keys.
    bool fails;
  };
  // A mismatched field is written as the empty value of its own type: [] for the list in Tape, 0
  // for the number in TapeStat. For tape_library_id the flag matters as much as the output:
  // 4294967296 is 2^32, whose low 32 bits are all zero, so a silent cut to 32 bits would also
  // write 0, and only the reported mismatch tells a refusal from a truncation.
  const Case cases[] = {
      // Only the wire's spelling fills the field; the corrected one is an unknown key.
      {"occurred spelled with a double r", ReadAndWrite<TapeDriveStat>,
       R"({"serial":"D1","lifetime_power_on_emergency_eject_occurred":5,)"
       R"("lifetime_power_on_hours_when_temperature_cond_occurred":6})",
       R"({"serial":"D1"})", false},
      // write_protect is a list of texts in Tape and a number in TapeStat.
      {"Tape.write_protect as a number", ReadAndWrite<Tape>, R"({"write_protect":1,"barcode":"T1"})",
       R"({"barcode":"T1","write_protect":[]})", true},
      {"TapeStat.write_protect as a list", ReadAndWrite<TapeStat>, R"({"write_protect":["ro"],"barcode":"T1"})",
       R"({"barcode":"T1","write_protect":0})", true},
      // tape_library_id is 64-bit in Tape and 32-bit in TapeDrive.
      {"Tape.tape_library_id beyond 32 bits", ReadAndWrite<Tape>, R"({"tape_library_id":4294967296})",
       R"({"tape_library_id":4294967296})", false},
      {"TapeDrive.tape_library_id beyond 32 bits", ReadAndWrite<TapeDrive>,
       R"({"tape_library_id":4294967296,"serial":"D1"})", R"({"serial":"D1","tape_library_id":0})", true},
      // A counter given as text is a mismatch, and every later key is still read.
      {"TapeStat.mounts as text", ReadAndWrite<TapeStat>, R"({"mounts":"3","barcode":"T1","worm":1})",
       R"({"barcode":"T1","mounts":0,"worm":1})", true},
  };
  // Entries are independent of each other, and with EXPECTs in the body all of them run even if an
  // early one fails.
  for (const Case& c : cases) {
    ReadBack got = c.read(c.input);
    // Comparing for equality checks both directions: an error where none is due fails, and so does
    // a mismatch that goes unreported. The error text itself is not examined here, unlike in the
    // 32-bit test.
    EXPECT_EQ(got.status.has_value(), c.fails) << c.name;
    // Checked whether or not a mismatch was expected. In the entry with "mounts" as text, "worm"
    // comes after the bad key, so finding "worm":1 in the output proves that reading went on past
    // the error.
    EXPECT_EQ(got.json, c.output) << c.name;
  }
}

// The count is what the server sent and is not derived from the list. This test goes through the
// record's accessors instead of ReadAndWrite, because the value a getter gives for an absent field
// cannot be seen in the written JSON.
TEST(TapeModels, ACollectionWithoutCountDoesNotCountItsList) {
  TapeCollection tapes;
  // An explicit null is no type error and leaves the field unset, unlike a mistyped value, which
  // would leave a present 0 and an error. The call gives a set status on failure, so the ASSERT
  // stops the test before it looks at a record that was not read properly.
  ASSERT_FALSE(UnmarshalJSON(R"({"tapes":[{},{"barcode":"T1"}],"count":null})", tapes));
  // This is the way to tell a count that was not given from a real count of 0, since the getter
  // below returns 0 in both situations.
  EXPECT_FALSE(tapes.HasCount());
  // The list holds two tapes, yet the getter gives 0 and not 2. Code that needs the number of
  // tapes received must take the size of the list.
  EXPECT_EQ(tapes.GetCount(), 0);
  // The empty object {} counts as an element of its own, a tape with no field set, so the size is
  // 2 and not 1.
  EXPECT_EQ(tapes.GetTapes().size(), 2u);
}

}  // namespace
}  // namespace sdk
