// Every model of the storage services read from JSON and written back: each
// fixture holds all keys of its model, in scrambled order and one of them in
// other letter case, with a value of the key's own type; 64-bit values lie
// beyond 32 bits (some beyond 2^53, which a double cannot hold). Written
// back, the keys come in byte order. Each 32-bit field is then given
// 2147483648, which must be a mismatch of that field alone.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sdk/core/model_support.h"
#include "sdk/model_cloud_bucket.h"
#include "sdk/model_cloud_bucket_collection.h"
#include "sdk/model_cloud_bucket_simple_collection.h"
#include "sdk/model_cloud_connector.h"
#include "sdk/model_cloud_connector_collection.h"
#include "sdk/model_container.h"
#include "sdk/model_container_collection.h"
#include "sdk/model_container_privilege.h"
#include "sdk/model_container_privilege_collection.h"
#include "sdk/model_mount_collection.h"
#include "sdk/model_mount_info.h"
#include "sdk/model_mount_status.h"
#include "sdk/model_nas.h"
#include "sdk/model_nas_collection.h"
#include "sdk/model_nas_share.h"
#include "sdk/model_nas_share_collection.h"
#include "sdk/model_pool.h"
#include "sdk/model_pool_collection.h"
#include "sdk/model_pool_up.h"
#include "sdk/model_primary_scan.h"
#include "tests/sdkgen/json_members.h"
#include "tests/sdkgen/model_round_trip.h"

namespace sdk {
namespace {

using kvtest::ModelCase;
using kvtest::ReadAndWrite;
using kvtest::ReadBack;

// The rows follow the aggregate order name, reader function, input text, expected output text,
// narrow keys. The narrow keys are the 32-bit fields that the second test overflows one at a time;
// an empty list, as for CloudConnector, leaves that model out of it. They use the lower-case
// output spelling while the input may differ: MountInfo has "ID" in its input and "id" in its
// list, so the member lookup has to match without regard to letter case. A 32-bit field added to a
// model needs an entry in all three places.
const std::vector<ModelCase>& StorageModels() {
  // A function-local static is built on the first call and lives until the program ends, so both
  // tests walk the same table and the returned reference stays valid. Being const, a row cannot be
  // altered by one test and spoil the other; the overflow test therefore works on edited copies of
  // the input and output text.
  static const std::vector<ModelCase> cases = {
      {"MountInfo",
       ReadAndWrite<MountInfo>,
       R"({"tape_library_serial":"SER-9","target":"/mnt/p1","ID":2147483647,"pool_name":"p1","major_minor":"8:17",)"
       R"("nas_share_name":"share","source":"/dev/sdb1","cloud_bucket_id":11,"type":"xfs","options":"rw,noatime",)"
       R"("pool_id":6,"nas_id":4,"tape_barcode":"T00042","nas_name":"filer","nas_share_id":5,)"
       R"("cloud_connector_name":"s3","cloud_connector_id":-2147483648,"cloud_bucket_name":"bkt","tape_id":7,)"
       R"("tape_library_name":"lib","tape_library_id":8})",
       R"({"cloud_bucket_id":11,"cloud_bucket_name":"bkt","cloud_connector_id":-2147483648,)"
       R"("cloud_connector_name":"s3","id":2147483647,"major_minor":"8:17","nas_id":4,"nas_name":"filer",)"
       R"("nas_share_id":5,"nas_share_name":"share","options":"rw,noatime","pool_id":6,"pool_name":"p1",)"
       R"("source":"/dev/sdb1","tape_barcode":"T00042","tape_id":7,"tape_library_id":8,"tape_library_name":"lib",)"
       R"("tape_library_serial":"SER-9","target":"/mnt/p1","type":"xfs"})",
       {"id", "pool_id", "nas_id", "nas_share_id", "cloud_connector_id", "cloud_bucket_id", "tape_id",
        "tape_library_id"}},
      // A count-less collection: a count in the answer is not kept.
      {"MountCollection",
       ReadAndWrite<MountCollection>,
       R"({"count":2,"Mounts":[{"target":"/a","id":1},{"pool_id":6}]})",
       R"({"mounts":[{"id":1,"target":"/a"},{"pool_id":6}]})",
       {}},
      {"MountStatus",
       ReadAndWrite<MountStatus>,
       R"({"status":{"target":"/t","pool_id":2},"MESSAGE":"mounted","mounted":true})",
       R"({"message":"mounted","mounted":true,"status":{"pool_id":2,"target":"/t"}})",
       {}},

      {"Pool",
       ReadAndWrite<Pool>,
       R"({"storage_id":9007199254740993,"type":"primary","Tape_Write_Protect_When_Full":true,"name":"p1",)"
       R"("content":"tape","comment":"c","primary_id":"pr","id":12})",
       R"({"comment":"c","content":"tape","id":12,"name":"p1","primary_id":"pr","storage_id":9007199254740993,)"
       R"("tape_write_protect_when_full":true,"type":"primary"})",
       {"id"}},
      {"PoolUp",
       ReadAndWrite<PoolUp>,
       R"({"cloud_bucket_ids":[5,-6],"storage_id":4294967296,"name":"p1","TAPE_IDS":[1,2147483647],)"
       R"("type":"offline_archive","nas_share_ids":[3],"content":"nas","id":12,"primary_id":"pr","comment":"c",)"
       R"("tape_write_protect_when_full":false})",
       R"({"cloud_bucket_ids":[5,-6],"comment":"c","content":"nas","id":12,"name":"p1","nas_share_ids":[3],)"
       R"("primary_id":"pr","storage_id":4294967296,"tape_ids":[1,2147483647],"tape_write_protect_when_full":false,)"
       R"("type":"offline_archive"})",
       {"id", "tape_ids", "nas_share_ids", "cloud_bucket_ids"}},
      {"PoolCollection",
       ReadAndWrite<PoolCollection>,
       R"({"pools":[{"name":"a","id":1}],"Count":1})",
       R"({"count":1,"pools":[{"id":1,"name":"a"}]})",
       {"count"}},
      // The operand is a 32-bit float: 2^24 + 1 has no such float and reads as 2^24.
      {"PrimaryScan",
       ReadAndWrite<PrimaryScan>,
       R"({"unit":"days","operand":16777217,"Enabled":false,"pool_id":3,"id":2})",
       R"({"enabled":false,"id":2,"operand":16777216,"pool_id":3,"unit":"days"})",
       {"id", "pool_id"}},

      // last_update is a date-time: its fraction is written without trailing zeros.
      {"Container",
       ReadAndWrite<Container>,
       R"({"last_update":"2024-02-29T12:30:00.500+05:30","only_on_cache_file_size_sum":4294967307,"name":"c1",)"
       R"("stat_total_files":4294967303,"id":4294967296,"Guest_Right":"read","comment":"c",)"
       R"("push_pool_id":4294967297,"quota_on_cache":4294967300,"cleaning_pool_id":4294967298,"primary_id":"pr",)"
       R"("stat_size_on_cache":4294967305,"quota_total_size":9223372036854775807,)"
       R"("only_on_cache_file_count":4294967306,"stat_total_size":4294967304})",
       R"({"cleaning_pool_id":4294967298,"comment":"c","guest_right":"read","id":4294967296,)"
       R"("last_update":"2024-02-29T12:30:00.5+05:30","name":"c1","only_on_cache_file_count":4294967306,)"
       R"("only_on_cache_file_size_sum":4294967307,"primary_id":"pr","push_pool_id":4294967297,)"
       R"("quota_on_cache":4294967300,"quota_total_size":9223372036854775807,"stat_size_on_cache":4294967305,)"
       R"("stat_total_files":4294967303,"stat_total_size":4294967304})",
       {}},
      {"ContainerCollection",
       ReadAndWrite<ContainerCollection>,
       R"({"containers":[{"name":"c1","id":4294967296}],"COUNT":1})",
       R"({"containers":[{"id":4294967296,"name":"c1"}],"count":1})",
       {"count"}},
      {"ContainerPrivilege",
       ReadAndWrite<ContainerPrivilege>,
       R"({"type":"group","Privilege":"rw","name":"staff","id":-3})",
       R"({"id":-3,"name":"staff","privilege":"rw","type":"group"})",
       {"id"}},
      {"ContainerPrivilegeCollection",
       ReadAndWrite<ContainerPrivilegeCollection>,
       R"({"container_privileges":[{"privilege":"r","id":1}],"Count":2})",
       R"({"container_privileges":[{"id":1,"privilege":"r"}],"count":2})",
       {"count"}},

      {"CloudBucket",
       ReadAndWrite<CloudBucket>,
       R"({"price":"0.02/GB","file_size_sum":4294967299,"options":"tier=cold","Cloud_Connector_Id":9007199254740993,)"
       R"("name":"b1","location":"eu-west","pool_id":2147483647,"id":4294967296,"file_count":4294967298})",
       R"({"cloud_connector_id":9007199254740993,"file_count":4294967298,"file_size_sum":4294967299,)"
       R"("id":4294967296,"location":"eu-west","name":"b1","options":"tier=cold","pool_id":2147483647,)"
       R"("price":"0.02/GB"})",
       {"pool_id"}},
      {"CloudBucketCollection",
       ReadAndWrite<CloudBucketCollection>,
       R"({"cloud_buckets":[{"name":"b1","id":4294967296}],"Count":1})",
       R"({"cloud_buckets":[{"id":4294967296,"name":"b1"}],"count":1})",
       {"count"}},
      // A count-less collection: a count in the answer is not kept.
      {"CloudBucketSimpleCollection",
       ReadAndWrite<CloudBucketSimpleCollection>,
       R"({"count":1,"CLOUD_BUCKETS":[{"pool_id":2,"name":"b1"}]})",
       R"({"cloud_buckets":[{"name":"b1","pool_id":2}]})",
       {}},

      {"CloudConnector",
       ReadAndWrite<CloudConnector>,
       R"({"secret_key":"SK","url":"https://store.example","Access_Key":"AK","region":"eu-1","provider":"generic",)"
       R"("options":"path-style","name":"k1","id":4294967296})",
       R"({"access_key":"AK","id":4294967296,"name":"k1","options":"path-style","provider":"generic",)"
       R"("region":"eu-1","secret_key":"SK","url":"https://store.example"})",
       {}},
      {"CloudConnectorCollection",
       ReadAndWrite<CloudConnectorCollection>,
       R"({"count":1,"Cloud_Connectors":[{"name":"k1","id":4294967296}]})",
       R"({"cloud_connectors":[{"id":4294967296,"name":"k1"}],"count":1})",
       {"count"}},

      {"Nas",
       ReadAndWrite<Nas>,
       R"({"type":"nfs","price":"12.5","Host":"10.0.0.5","comment":"c","name":"filer","id":4294967296})",
       R"({"comment":"c","host":"10.0.0.5","id":4294967296,"name":"filer","price":"12.5","type":"nfs"})",
       {}},
      {"NasCollection",
       ReadAndWrite<NasCollection>,
       R"({"NAS":[{"name":"filer","id":4294967296}],"count":1})",
       R"({"count":1,"nas":[{"id":4294967296,"name":"filer"}]})",
       {"count"}},

      {"NasShare",
       ReadAndWrite<NasShare>,
       R"({"username":"u","file_size_sum":4294967301,"password":"pw","Path":"/export/a","pool_id":2147483647,)"
       R"("options":"vers=4","name":"a","nas_id":9007199254740993,"id":4294967296,"file_count":4294967300})",
       R"({"file_count":4294967300,"file_size_sum":4294967301,"id":4294967296,"name":"a",)"
       R"("nas_id":9007199254740993,"options":"vers=4","password":"pw","path":"/export/a","pool_id":2147483647,)"
       R"("username":"u"})",
       {"pool_id"}},
      {"NasShareCollection",
       ReadAndWrite<NasShareCollection>,
       R"({"nas_shares":[{"name":"a","id":4294967296}],"COUNT":1})",
       R"({"count":1,"nas_shares":[{"id":4294967296,"name":"a"}]})",
       {"count"}},
  };
  return cases;
}

using kvtest::FindMember;
using kvtest::WithMember;

// Each row's reader parses the input and serialises the result, and the two checks cover both
// halves: no error while reading, and the exact text when writing. An unread key would be missing
// from the output. A value squeezed through a double would differ: Pool's storage_id
// 9007199254740993 is 2^53 + 1 and would come back as 9007199254740992.
TEST(StorageModels, EveryKeyIsReadAndWrittenBackInByteOrder) {
  // The loops below pass silently over a row that is gone, so the size is pinned first. Adding or
  // removing a model means changing this number with the table.
  ASSERT_EQ(StorageModels().size(), 20u);
  for (const ModelCase& c : StorageModels()) {
    // One call gives both results: the status, which is empty when the reading succeeded, and the
    // JSON written from whatever was read.
    ReadBack got = c.read(c.input);
    // The streamed message is evaluated only when the check fails, so Text() is not called on an
    // empty status. EXPECT rather than ASSERT lets the remaining models run after one has failed.
    EXPECT_FALSE(got.status) << c.name << ": " << got.status->Text();
    // This is a comparison of plain text, not of parsed JSON, so key order, number format and the
    // lack of blanks all count. It also shows what is dropped: MountCollection reads "count":2 and
    // must write only "mounts".
    EXPECT_EQ(got.json, c.output) << c.name;
  }
}

// 2147483648 is one more than the largest signed 32-bit value, 2147483647. For every narrow key
// the fixture is edited in that one place and read again; the reading must report an error and
// still deliver the rest of the record. For ContainerPrivilege the id -3 becomes 2147483648, and
// the text written back must be {"id":0,"name":"staff","privilege":"rw","type":"group"}.
TEST(StorageModels, A32BitFieldRefusesTwoToThe31) {
  for (const ModelCase& c : StorageModels()) {
    for (const std::string& key : c.narrow) {
      // The trace adds a label such as "PoolUp.tape_ids" to any failure in this iteration and is
      // dropped when the iteration ends. Without it the messages below would not say which model
      // or field was being tried.
      SCOPED_TRACE(c.name + "." + key);
      // The lookup gives a position in the input text; its first part is the offset where the
      // member's value begins, which the list test below uses as an index.
      auto value = FindMember(c.input, key);
      // A key misspelt in the table ends the test here. It has to be an ASSERT, since the next
      // line dereferences the value and that is undefined when nothing was found.
      ASSERT_TRUE(value) << "fixture lacks " << key;
      // The first character of the value tells a list from a single number. PoolUp's tape_ids
      // starts with '[' and gets a list with one good and one bad element; its id starts with a
      // digit and gets the bare number.
      const bool list = c.input[value->first] == '[';
      // The field takes its zero value (a list element its zero); every other field is read.
      ReadBack got = c.read(WithMember(c.input, key, list ? "[7,2147483648]" : "2147483648"));
      // A 32-bit field that wrapped would read 2147483648 as -2147483648 with no error, so the
      // status is checked apart from the value.
      EXPECT_TRUE(got.status) << "2147483648 was taken";
      // The expected text is the normal output with this one member replaced, which proves that
      // its neighbours were not disturbed. The refused field stays present as 0 instead of
      // vanishing. In a list only the bad element is zeroed: [7,2147483648] becomes [7,0], so the
      // 7 shows that good elements survive.
      EXPECT_EQ(got.json, WithMember(c.output, key, list ? "[7,0]" : "0"));
    }
  }
}

}  // namespace
}  // namespace sdk
