// The statistics group's records read from JSON and written back. Each
// fixture holds every key of its record, in scrambled order and one of them
// in other letter case, each with a value of the key's own type; written
// back, the keys come in byte order. Every count and sum is 32-bit here
// (file_size_sum too, which is 64-bit in the storage records) and cost is a
// 32-bit float: a value beyond that width fails the reading of its field
// alone, which is left present and zero while the rest of the record is
// read. The bucket key val has three kinds: any JSON value in
// ByDateFacetBucket, a text in the metadata buckets, a 32-bit integer in the
// type and task buckets.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/json_value.h"
#include "sdk/core/model_support.h"
#include "sdk/model_by_date_facet.h"
#include "sdk/model_by_date_facet_bucket.h"
#include "sdk/model_by_date_facet_buckets.h"
#include "sdk/model_by_file_extension_facet.h"
#include "sdk/model_by_group_owner_facet.h"
#include "sdk/model_by_metadata_bucket.h"
#include "sdk/model_by_metadata_facet.h"
#include "sdk/model_by_metadata_key_bucket.h"
#include "sdk/model_by_metadata_key_buckets.h"
#include "sdk/model_by_metadata_value_buckets.h"
#include "sdk/model_by_primary_cloud_facet.h"
#include "sdk/model_by_primary_facet.h"
#include "sdk/model_by_primary_nas_facet.h"
#include "sdk/model_by_primary_storage_facet.h"
#include "sdk/model_by_primary_type_facet.h"
#include "sdk/model_by_secondary_cloud_facet.h"
#include "sdk/model_by_secondary_nas_facet.h"
#include "sdk/model_by_secondary_storage_facet.h"
#include "sdk/model_by_secondary_tape_facet.h"
#include "sdk/model_by_secondary_type_facet.h"
#include "sdk/model_by_size_facet.h"
#include "sdk/model_by_task_metadata_facet.h"
#include "sdk/model_by_task_status_facet.h"
#include "sdk/model_by_task_storage_facet.h"
#include "sdk/model_by_task_workflow_facet.h"
#include "sdk/model_by_type_facet_bucket.h"
#include "sdk/model_by_type_facet_buckets.h"
#include "sdk/model_by_user_owner_facet.h"
#include "sdk/model_default_facet.h"
#include "sdk/model_file_facet.h"
#include "sdk/model_storage_cloud_bucket_facets.h"
#include "sdk/model_storage_facet.h"
#include "sdk/model_storage_nas_share_facets.h"
#include "sdk/model_storage_pool_facets.h"
#include "sdk/model_storage_tape_facets.h"
#include "sdk/model_task_by_workflow_bucket.h"
#include "sdk/model_task_by_workflow_buckets.h"
#include "sdk/model_task_facet_bucket.h"
#include "sdk/model_task_facet_buckets.h"
#include "sdk/model_task_facet_metadata_bucket.h"
#include "sdk/model_task_facet_metadata_key_bucket.h"
#include "sdk/model_task_facet_metadata_key_buckets.h"
#include "sdk/model_task_facet_metadata_value_buckets.h"
#include "tests/sdkgen/json_members.h"
#include "tests/sdkgen/model_round_trip.h"

namespace sdk {
namespace {

using kvtest::FindMember;
using kvtest::WithMember;

using kvtest::ModelCase;
using kvtest::ReadAndWrite;
using kvtest::ReadBack;

// Nested members hold a little of their own; each nested kind has its own
// fixture. Within a record no two fields hold the same value, so a value
// read into the wrong field shows.
const std::vector<ModelCase>& StatisticsModels() {
  // Each row gives the record's name, a reader for its type, the input, the expected text and the
  // top-level keys that hold 32-bit integers. Three tests share the rows: the last column drives
  // the misfit test, and the cost test looks for cost in the input. List records have an empty
  // last column because they hold only buckets. Many integers sit at the limits, 2147483647 and
  // -2147483648, so a narrower or unsigned field would show. Adjacent raw strings join into one
  // text, so where a line breaks has no meaning.
  static const std::vector<ModelCase> cases = {
      {"FileFacet",
       ReadAndWrite<FileFacet>,
       R"({"count":2147483647,"cost":16777217,"FILES_COUNT":-2147483648,"file_size_sum":2147483646})",
       R"({"cost":16777216,"count":2147483647,"file_size_sum":2147483646,"files_count":-2147483648})",
       {"count", "files_count", "file_size_sum"}},
      {"ByDateFacet",
       ReadAndWrite<ByDateFacet>,
       R"({"LESS_2_YEARS":{"count":16},"less_6_months":{"count":14},"in_cache":{"count":10},)"
       R"("files_count":-2147483648,"file_size_sum":2147483646,"less_1_week":{"count":11},)"
       R"("less_1_year":{"count":15},"more_2_years":{"count":17},"count":2147483647,)"
       R"("less_3_months":{"count":13},"cost":0.1,"less_1_month":{"count":12}})",
       R"({"cost":0.1,"count":2147483647,"file_size_sum":2147483646,"files_count":-2147483648,)"
       R"("in_cache":{"count":10},"less_1_month":{"count":12},"less_1_week":{"count":11},)"
       R"("less_1_year":{"count":15},"less_2_years":{"count":16},"less_3_months":{"count":13},)"
       R"("less_6_months":{"count":14},"more_2_years":{"count":17}})",
       {"count", "files_count", "file_size_sum"}},
      {"ByDateFacetBucket",
       ReadAndWrite<ByDateFacetBucket>,
       R"({"less_1_year":{"count":15},"file_size_sum":2147483646,"less_1_month":{"count":12},)"
       R"("less_6_months":{"count":14},"less_3_months":{"count":13},"count":2147483647,)"
       R"("less_1_week":{"count":11},"val":"pdf","less_2_years":{"count":16},"files_count":-2147483648,)"
       R"("in_cache":{"count":10},"more_2_years":{"count":17},"COST":0.1})",
       R"({"cost":0.1,"count":2147483647,"file_size_sum":2147483646,"files_count":-2147483648,)"
       R"("in_cache":{"count":10},"less_1_month":{"count":12},"less_1_week":{"count":11},)"
       R"("less_1_year":{"count":15},"less_2_years":{"count":16},"less_3_months":{"count":13},)"
       R"("less_6_months":{"count":14},"more_2_years":{"count":17},"val":"pdf"})",
       {"count", "files_count", "file_size_sum"}},
      {"ByDateFacetBuckets",
       ReadAndWrite<ByDateFacetBuckets>,
       R"({"BUCKETS":[{"count":10,"val":"a"},{"val":7}]})",
       R"({"buckets":[{"count":10,"val":"a"},{"val":7}]})",
       {}},
      {"BySizeFacet",
       ReadAndWrite<BySizeFacet>,
       R"({"less_100_gb":{"count":16},"count":2147483647,"files_count":-2147483648,"less_1_gb":{"count":14},)"
       R"("less_1_mb":{"count":11},"FILE_SIZE_SUM":2147483646,"less_10_mb":{"count":12},"cost":0.1,)"
       R"("less_100_kb":{"count":10},"less_10_gb":{"count":15},"more_100_gb":{"count":17},)"
       R"("less_100_mb":{"count":13}})",
       R"({"cost":0.1,"count":2147483647,"file_size_sum":2147483646,"files_count":-2147483648,)"
       R"("less_100_gb":{"count":16},"less_100_kb":{"count":10},"less_100_mb":{"count":13},)"
       R"("less_10_gb":{"count":15},"less_10_mb":{"count":12},"less_1_gb":{"count":14},)"
       R"("less_1_mb":{"count":11},"more_100_gb":{"count":17}})",
       {"count", "files_count", "file_size_sum"}},
      {"ByFileExtensionFacet",
       ReadAndWrite<ByFileExtensionFacet>,
       R"({"files_count":-2147483648,"count":2147483647,"file_size_sum":2147483646,)"
       R"("file_extension_s":{"buckets":[{"count":10,"val":"v10"}]},"COST":0.1})",
       R"({"cost":0.1,"count":2147483647,"file_extension_s":{"buckets":[{"count":10,"val":"v10"}]},)"
       R"("file_size_sum":2147483646,"files_count":-2147483648})",
       {"count", "files_count", "file_size_sum"}},
      {"ByGroupOwnerFacet",
       ReadAndWrite<ByGroupOwnerFacet>,
       R"({"GROUP_OWNER_ID_L":{"buckets":[{"count":10,"val":"v10"}]},"cost":0.1,"files_count":-2147483648,)"
       R"("count":2147483647,"file_size_sum":2147483646})",
       R"({"cost":0.1,"count":2147483647,"file_size_sum":2147483646,"files_count":-2147483648,)"
       R"("group_owner_id_l":{"buckets":[{"count":10,"val":"v10"}]}})",
       {"count", "files_count", "file_size_sum"}},
      {"ByUserOwnerFacet",
       ReadAndWrite<ByUserOwnerFacet>,
       R"({"cost":0.1,"FILES_COUNT":-2147483648,"count":2147483647,"file_size_sum":2147483646,)"
       R"("user_owner_id_l":{"buckets":[{"count":10,"val":"v10"}]}})",
       R"({"cost":0.1,"count":2147483647,"file_size_sum":2147483646,"files_count":-2147483648,)"
       R"("user_owner_id_l":{"buckets":[{"count":10,"val":"v10"}]}})",
       {"count", "files_count", "file_size_sum"}},
      {"ByPrimaryFacet",
       ReadAndWrite<ByPrimaryFacet>,
       R"({"count":2147483647,"cost":0.1,"files_count":-2147483648,"PRIM_NAME_S":{"buckets":[{"count":10,)"
       R"("val":"v10"}]},"file_size_sum":2147483646})",
       R"({"cost":0.1,"count":2147483647,"file_size_sum":2147483646,"files_count":-2147483648,)"
       R"("prim_name_s":{"buckets":[{"count":10,"val":"v10"}]}})",
       {"count", "files_count", "file_size_sum"}},
      {"ByMetadataFacet",
       ReadAndWrite<ByMetadataFacet>,
       R"({"meta_key_s":{"buckets":[{"count":18,"val":"k18"}]},"in_cache":{"count":10},)"
       R"("more_2_years":{"count":17},"less_1_week":{"count":11},"less_1_month":{"count":12},"cost":0.1,)"
       R"("less_1_year":{"count":15},"LESS_6_MONTHS":{"count":14},"less_2_years":{"count":16},)"
       R"("count":2147483647,"less_3_months":{"count":13},"file_size_sum":2147483646,)"
       R"("files_count":-2147483648})",
       R"({"cost":0.1,"count":2147483647,"file_size_sum":2147483646,"files_count":-2147483648,)"
       R"("in_cache":{"count":10},"less_1_month":{"count":12},"less_1_week":{"count":11},)"
       R"("less_1_year":{"count":15},"less_2_years":{"count":16},"less_3_months":{"count":13},)"
       R"("less_6_months":{"count":14},"meta_key_s":{"buckets":[{"count":18,"val":"k18"}]},)"
       R"("more_2_years":{"count":17}})",
       {"count", "files_count", "file_size_sum"}},
      {"ByMetadataKeyBuckets",
       ReadAndWrite<ByMetadataKeyBuckets>,
       R"({"BUCKETS":[{"count":10,"val":"a"},{"val":""}]})",
       R"({"buckets":[{"count":10,"val":"a"},{"val":""}]})",
       {}},
      {"ByMetadataKeyBucket",
       ReadAndWrite<ByMetadataKeyBucket>,
       R"({"cost":0.1,"less_1_month":{"count":12},"count":2147483647,"META_VALUE_T":{"buckets":[{"count":18,)"
       R"("val":"k18"}]},"more_2_years":{"count":17},"less_1_year":{"count":15},"less_6_months":{"count":14},)"
       R"("less_3_months":{"count":13},"val":"k <&> 1","in_cache":{"count":10},"less_1_week":{"count":11},)"
       R"("file_size_sum":2147483646,"less_2_years":{"count":16},"files_count":-2147483648})",
       R"({"cost":0.1,"count":2147483647,"file_size_sum":2147483646,"files_count":-2147483648,)"
       R"("in_cache":{"count":10},"less_1_month":{"count":12},"less_1_week":{"count":11},)"
       R"("less_1_year":{"count":15},"less_2_years":{"count":16},"less_3_months":{"count":13},)"
       R"("less_6_months":{"count":14},"meta_value_t":{"buckets":[{"count":18,"val":"k18"}]},)"
       R"("more_2_years":{"count":17},"val":"k \u003c\u0026\u003e 1"})",
       {"count", "files_count", "file_size_sum"}},
      {"ByMetadataValueBuckets",
       ReadAndWrite<ByMetadataValueBuckets>,
       R"({"BUCKETS":[{"count":10,"val":"a"},{"val":""}]})",
       R"({"buckets":[{"count":10,"val":"a"},{"val":""}]})",
       {}},
      {"ByMetadataBucket",
       ReadAndWrite<ByMetadataBucket>,
       R"({"less_6_months":{"count":14},"in_cache":{"count":10},"files_count":-2147483648,"cost":0.1,)"
       R"("less_1_week":{"count":11},"less_1_month":{"count":12},"val":"blue","file_size_sum":2147483646,)"
       R"("less_1_year":{"count":15},"less_3_months":{"count":13},"more_2_years":{"count":17},)"
       R"("less_2_years":{"count":16},"COUNT":2147483647})",
       R"({"cost":0.1,"count":2147483647,"file_size_sum":2147483646,"files_count":-2147483648,)"
       R"("in_cache":{"count":10},"less_1_month":{"count":12},"less_1_week":{"count":11},)"
       R"("less_1_year":{"count":15},"less_2_years":{"count":16},"less_3_months":{"count":13},)"
       R"("less_6_months":{"count":14},"more_2_years":{"count":17},"val":"blue"})",
       {"count", "files_count", "file_size_sum"}},
      {"ByPrimaryStorageFacet",
       ReadAndWrite<ByPrimaryStorageFacet>,
       R"({"cost":0.1,"on_primary_container":{"count":10},"count":2147483647,)"
       R"("ON_PRIMARY_OBJECT_CLOUD":{"count":13},"file_size_sum":2147483646,"on_primary_nas":{"count":11},)"
       R"("files_count":-2147483648,"on_primary_public_cloud":{"count":12}})",
       R"({"cost":0.1,"count":2147483647,"file_size_sum":2147483646,"files_count":-2147483648,)"
       R"("on_primary_container":{"count":10},"on_primary_nas":{"count":11},)"
       R"("on_primary_object_cloud":{"count":13},"on_primary_public_cloud":{"count":12}})",
       {"count", "files_count", "file_size_sum"}},
      {"ByPrimaryTypeFacet",
       ReadAndWrite<ByPrimaryTypeFacet>,
       R"({"less_3_months":{"count":13},"prim_name_s":{"buckets":[{"count":18,"val":"v18"}]},)"
       R"("less_1_year":{"count":15},"less_1_week":{"count":11},"count":2147483647,)"
       R"("less_1_month":{"count":12},"more_2_years":{"count":17},"IN_CACHE":{"count":10},)"
       R"("file_size_sum":2147483646,"less_2_years":{"count":16},"files_count":-2147483648,"cost":0.1,)"
       R"("less_6_months":{"count":14}})",
       R"({"cost":0.1,"count":2147483647,"file_size_sum":2147483646,"files_count":-2147483648,)"
       R"("in_cache":{"count":10},"less_1_month":{"count":12},"less_1_week":{"count":11},)"
       R"("less_1_year":{"count":15},"less_2_years":{"count":16},"less_3_months":{"count":13},)"
       R"("less_6_months":{"count":14},"more_2_years":{"count":17},"prim_name_s":{"buckets":[{"count":18,)"
       R"("val":"v18"}]}})",
       {"count", "files_count", "file_size_sum"}},
      {"ByPrimaryCloudFacet",
       ReadAndWrite<ByPrimaryCloudFacet>,
       R"({"files_count":-2147483648,"cost":0.1,"prim_pool_name_s":{"buckets":[{"count":12,"val":"v12"}]},)"
       R"("PRIM_CLOUD_CONNECTOR_NAME_S":{"buckets":[{"count":10,"val":"v10"}]},)"
       R"("prim_cloud_bucket_name_s":{"buckets":[{"count":11,"val":"v11"}]},"count":2147483647,)"
       R"("file_size_sum":2147483646})",
       R"({"cost":0.1,"count":2147483647,"file_size_sum":2147483646,"files_count":-2147483648,)"
       R"("prim_cloud_bucket_name_s":{"buckets":[{"count":11,"val":"v11"}]},)"
       R"("prim_cloud_connector_name_s":{"buckets":[{"count":10,"val":"v10"}]},)"
       R"("prim_pool_name_s":{"buckets":[{"count":12,"val":"v12"}]}})",
       {"count", "files_count", "file_size_sum"}},
      {"ByPrimaryNasFacet",
       ReadAndWrite<ByPrimaryNasFacet>,
       R"({"FILES_COUNT":-2147483648,"prim_pool_name_s":{"buckets":[{"count":12,"val":"v12"}]},)"
       R"("count":2147483647,"cost":0.1,"prim_nas_name_s":{"buckets":[{"count":10,"val":"v10"}]},)"
       R"("file_size_sum":2147483646,"prim_nas_share_name_s":{"buckets":[{"count":11,"val":"v11"}]}})",
       R"({"cost":0.1,"count":2147483647,"file_size_sum":2147483646,"files_count":-2147483648,)"
       R"("prim_nas_name_s":{"buckets":[{"count":10,"val":"v10"}]},)"
       R"("prim_nas_share_name_s":{"buckets":[{"count":11,"val":"v11"}]},)"
       R"("prim_pool_name_s":{"buckets":[{"count":12,"val":"v12"}]}})",
       {"count", "files_count", "file_size_sum"}},
      {"BySecondaryStorageFacet",
       ReadAndWrite<BySecondaryStorageFacet>,
       R"({"file_size_sum":2147483646,"on_no_secondary":{"count":15},"ON_SECONDARY_TAPE":{"count":13},)"
       R"("on_any_secondary":{"count":14},"on_secondary_public_cloud":{"count":11},"cost":0.1,)"
       R"("count":2147483647,"on_secondary_nas":{"count":10},"files_count":-2147483648,)"
       R"("on_secondary_object_cloud":{"count":12}})",
       R"({"cost":0.1,"count":2147483647,"file_size_sum":2147483646,"files_count":-2147483648,)"
       R"("on_any_secondary":{"count":14},"on_no_secondary":{"count":15},"on_secondary_nas":{"count":10},)"
       R"("on_secondary_object_cloud":{"count":12},"on_secondary_public_cloud":{"count":11},)"
       R"("on_secondary_tape":{"count":13}})",
       {"count", "files_count", "file_size_sum"}},
      {"BySecondaryTypeFacet",
       ReadAndWrite<BySecondaryTypeFacet>,
       R"({"less_1_week":{"count":11},"count":2147483647,"in_cache":{"count":10},"less_3_months":{"count":13},)"
       R"("less_1_year":{"count":15},"sec_pool_name_s":{"buckets":[{"count":18,"val":"v18"}]},)"
       R"("files_count":-2147483648,"less_2_years":{"count":16},"cost":0.1,"less_6_months":{"count":14},)"
       R"("MORE_2_YEARS":{"count":17},"less_1_month":{"count":12},"file_size_sum":2147483646})",
       R"({"cost":0.1,"count":2147483647,"file_size_sum":2147483646,"files_count":-2147483648,)"
       R"("in_cache":{"count":10},"less_1_month":{"count":12},"less_1_week":{"count":11},)"
       R"("less_1_year":{"count":15},"less_2_years":{"count":16},"less_3_months":{"count":13},)"
       R"("less_6_months":{"count":14},"more_2_years":{"count":17},"sec_pool_name_s":{"buckets":[{"count":18,)"
       R"("val":"v18"}]}})",
       {"count", "files_count", "file_size_sum"}},
      {"BySecondaryCloudFacet",
       ReadAndWrite<BySecondaryCloudFacet>,
       R"({"SEC_CLOUD_BUCKET_NAME_S":{"buckets":[{"count":11,"val":"v11"}]},"files_count":-2147483648,)"
       R"("sec_cloud_connector_name_s":{"buckets":[{"count":10,"val":"v10"}]},"file_size_sum":2147483646,)"
       R"("sec_pool_name_s":{"buckets":[{"count":12,"val":"v12"}]},"count":2147483647,"cost":0.1})",
       R"({"cost":0.1,"count":2147483647,"file_size_sum":2147483646,"files_count":-2147483648,)"
       R"("sec_cloud_bucket_name_s":{"buckets":[{"count":11,"val":"v11"}]},)"
       R"("sec_cloud_connector_name_s":{"buckets":[{"count":10,"val":"v10"}]},)"
       R"("sec_pool_name_s":{"buckets":[{"count":12,"val":"v12"}]}})",
       {"count", "files_count", "file_size_sum"}},
      {"BySecondaryNasFacet",
       ReadAndWrite<BySecondaryNasFacet>,
       R"({"sec_nas_name_s":{"buckets":[{"count":10,"val":"v10"}]},"FILES_COUNT":-2147483648,)"
       R"("sec_nas_share_name_s":{"buckets":[{"count":11,"val":"v11"}]},"cost":0.1,"file_size_sum":2147483646,)"
       R"("count":2147483647,"sec_pool_name_s":{"buckets":[{"count":12,"val":"v12"}]}})",
       R"({"cost":0.1,"count":2147483647,"file_size_sum":2147483646,"files_count":-2147483648,)"
       R"("sec_nas_name_s":{"buckets":[{"count":10,"val":"v10"}]},)"
       R"("sec_nas_share_name_s":{"buckets":[{"count":11,"val":"v11"}]},)"
       R"("sec_pool_name_s":{"buckets":[{"count":12,"val":"v12"}]}})",
       {"count", "files_count", "file_size_sum"}},
      {"BySecondaryTapeFacet",
       ReadAndWrite<BySecondaryTapeFacet>,
       R"({"file_size_sum":2147483646,"count":2147483647,"sec_tape_barcode_s":{"buckets":[{"count":11,)"
       R"("val":"v11"}]},"files_count":-2147483648,"sec_pool_name_s":{"buckets":[{"count":12,"val":"v12"}]},)"
       R"("cost":0.1,"SEC_TAPE_LIBRARY_NAME_S":{"buckets":[{"count":10,"val":"v10"}]}})",
       R"({"cost":0.1,"count":2147483647,"file_size_sum":2147483646,"files_count":-2147483648,)"
       R"("sec_pool_name_s":{"buckets":[{"count":12,"val":"v12"}]},)"
       R"("sec_tape_barcode_s":{"buckets":[{"count":11,"val":"v11"}]},)"
       R"("sec_tape_library_name_s":{"buckets":[{"count":10,"val":"v10"}]}})",
       {"count", "files_count", "file_size_sum"}},
      {"StorageFacet",
       ReadAndWrite<StorageFacet>,
       R"({"CLOUD_BUCKET":{"count":12},"container":{"count":10},"tape":{"count":13},"nas_share":{"count":11},)"
       R"("count":2147483647,"pool":{"count":14}})",
       R"({"cloud_bucket":{"count":12},"container":{"count":10},"count":2147483647,"nas_share":{"count":11},)"
       R"("pool":{"count":14},"tape":{"count":13}})",
       {"count"}},
      {"DefaultFacet", ReadAndWrite<DefaultFacet>, R"({"COUNT":2147483647})", R"({"count":2147483647})", {"count"}},
      {"StorageNasShareFacets",
       ReadAndWrite<StorageNasShareFacets>,
       R"({"nas_type_i":{"buckets":[{"count":10,"val":110}]},"count":2147483647,)"
       R"("POOL_TYPE_I":{"buckets":[{"count":11,"val":111}]}})",
       R"({"count":2147483647,"nas_type_i":{"buckets":[{"count":10,"val":110}]},)"
       R"("pool_type_i":{"buckets":[{"count":11,"val":111}]}})",
       {"count"}},
      {"StorageCloudBucketFacets",
       ReadAndWrite<StorageCloudBucketFacets>,
       R"({"POOL_TYPE_I":{"buckets":[{"count":11,"val":111}]},"count":2147483647,)"
       R"("cloud_connector_type_i":{"buckets":[{"count":10,"val":110}]}})",
       R"({"cloud_connector_type_i":{"buckets":[{"count":10,"val":110}]},"count":2147483647,)"
       R"("pool_type_i":{"buckets":[{"count":11,"val":111}]}})",
       {"count"}},
      {"StorageTapeFacets",
       ReadAndWrite<StorageTapeFacets>,
       R"({"count":2147483647,"pool_type_i":{"buckets":[{"count":12,"val":112}]},)"
       R"("tape_type_i":{"buckets":[{"count":10,"val":110}]},"TAPE_LIBRARY_TYPE_I":{"buckets":[{"count":11,)"
       R"("val":111}]}})",
       R"({"count":2147483647,"pool_type_i":{"buckets":[{"count":12,"val":112}]},)"
       R"("tape_library_type_i":{"buckets":[{"count":11,"val":111}]},"tape_type_i":{"buckets":[{"count":10,)"
       R"("val":110}]}})",
       {"count"}},
      {"StoragePoolFacets",
       ReadAndWrite<StoragePoolFacets>,
       R"({"POOL_TYPE_I":{"buckets":[{"count":10,"val":110}]},"pool_content_i":{"buckets":[{"count":11,)"
       R"("val":111}]},"count":2147483647})",
       R"({"count":2147483647,"pool_content_i":{"buckets":[{"count":11,"val":111}]},)"
       R"("pool_type_i":{"buckets":[{"count":10,"val":110}]}})",
       {"count"}},
      {"ByTypeFacetBuckets",
       ReadAndWrite<ByTypeFacetBuckets>,
       R"({"BUCKETS":[{"count":10,"val":-1},{"val":0}]})",
       R"({"buckets":[{"count":10,"val":-1},{"val":0}]})",
       {}},
      {"ByTypeFacetBucket",
       ReadAndWrite<ByTypeFacetBucket>,
       R"({"COUNT":-2147483648,"val":2147483647})",
       R"({"count":-2147483648,"val":2147483647})",
       {"val", "count"}},
      {"ByTaskStatusFacet",
       ReadAndWrite<ByTaskStatusFacet>,
       R"({"PROCESSED_SIZE_SUM":2147483646,"bandwidth_avg":65536,"status":{"buckets":[{"count":10,)"
       R"("val":110}]},"to_process_size_sum":-2147483648,"bandwidth_count":3,"processed_files_sum":42,)"
       R"("tasks_count":99,"finalized_files_sum":1000,"to_process_files_sum":7,"count":2147483647})",
       R"({"bandwidth_avg":65536,"bandwidth_count":3,"count":2147483647,"finalized_files_sum":1000,)"
       R"("processed_files_sum":42,"processed_size_sum":2147483646,"status":{"buckets":[{"count":10,)"
       R"("val":110}]},"tasks_count":99,"to_process_files_sum":7,"to_process_size_sum":-2147483648})",
       {"count", "to_process_size_sum", "processed_size_sum", "to_process_files_sum", "processed_files_sum",
        "finalized_files_sum", "bandwidth_avg", "bandwidth_count", "tasks_count"}},
      {"ByTaskStorageFacet",
       ReadAndWrite<ByTaskStorageFacet>,
       R"({"destination":{"buckets":[{"count":11,"val":111}]},"source":{"buckets":[{"count":10,"val":110}]},)"
       R"("bandwidth_count":3,"tasks_count":99,"finalized_files_sum":1000,"processed_files_sum":42,)"
       R"("to_process_size_sum":-2147483648,"to_process_files_sum":7,"processed_size_sum":2147483646,)"
       R"("COUNT":2147483647,"bandwidth_avg":65536})",
       R"({"bandwidth_avg":65536,"bandwidth_count":3,"count":2147483647,"destination":{"buckets":[{"count":11,)"
       R"("val":111}]},"finalized_files_sum":1000,"processed_files_sum":42,"processed_size_sum":2147483646,)"
       R"("source":{"buckets":[{"count":10,"val":110}]},"tasks_count":99,"to_process_files_sum":7,)"
       R"("to_process_size_sum":-2147483648})",
       {"count", "to_process_size_sum", "processed_size_sum", "to_process_files_sum", "processed_files_sum",
        "finalized_files_sum", "bandwidth_avg", "bandwidth_count", "tasks_count"}},
      {"ByTaskWorkflowFacet",
       ReadAndWrite<ByTaskWorkflowFacet>,
       R"({"finalized_files_sum":1000,"to_process_size_sum":-2147483648,"COUNT":2147483647,)"
       R"("processed_size_sum":2147483646,"bandwidth_avg":65536,"processed_files_sum":42,"bandwidth_count":3,)"
       R"("to_process_files_sum":7,"tasks_count":99,"type":{"buckets":[{"count":10,"val":110}]}})",
       R"({"bandwidth_avg":65536,"bandwidth_count":3,"count":2147483647,"finalized_files_sum":1000,)"
       R"("processed_files_sum":42,"processed_size_sum":2147483646,"tasks_count":99,"to_process_files_sum":7,)"
       R"("to_process_size_sum":-2147483648,"type":{"buckets":[{"count":10,"val":110}]}})",
       {"count", "to_process_size_sum", "processed_size_sum", "to_process_files_sum", "processed_files_sum",
        "finalized_files_sum", "bandwidth_avg", "bandwidth_count", "tasks_count"}},
      {"ByTaskMetadataFacet",
       ReadAndWrite<ByTaskMetadataFacet>,
       R"({"meta_key_s":{"buckets":[{"count":10,"val":"k10"}]},"processed_files_sum":42,"TASKS_COUNT":99,)"
       R"("bandwidth_avg":65536,"finalized_files_sum":1000,"processed_size_sum":2147483646,)"
       R"("bandwidth_count":3,"count":2147483647,"to_process_files_sum":7,"to_process_size_sum":-2147483648})",
       R"({"bandwidth_avg":65536,"bandwidth_count":3,"count":2147483647,"finalized_files_sum":1000,)"
       R"("meta_key_s":{"buckets":[{"count":10,"val":"k10"}]},"processed_files_sum":42,)"
       R"("processed_size_sum":2147483646,"tasks_count":99,"to_process_files_sum":7,)"
       R"("to_process_size_sum":-2147483648})",
       {"count", "to_process_size_sum", "processed_size_sum", "to_process_files_sum", "processed_files_sum",
        "finalized_files_sum", "bandwidth_avg", "bandwidth_count", "tasks_count"}},
      {"TaskFacetBuckets",
       ReadAndWrite<TaskFacetBuckets>,
       R"({"BUCKETS":[{"count":10,"val":-1},{"val":0}]})",
       R"({"buckets":[{"count":10,"val":-1},{"val":0}]})",
       {}},
      {"TaskFacetBucket",
       ReadAndWrite<TaskFacetBucket>,
       R"({"to_process_size_sum":2147483646,"BANDWIDTH_COUNT":99,"finalized_files_sum":65536,)"
       R"("count":-2147483648,"val":2147483647,"bandwidth_avg":3,"to_process_files_sum":42,)"
       R"("tasks_count":12345,"processed_files_sum":1000,"processed_size_sum":7})",
       R"({"bandwidth_avg":3,"bandwidth_count":99,"count":-2147483648,"finalized_files_sum":65536,)"
       R"("processed_files_sum":1000,"processed_size_sum":7,"tasks_count":12345,"to_process_files_sum":42,)"
       R"("to_process_size_sum":2147483646,"val":2147483647})",
       {"val", "count", "to_process_size_sum", "processed_size_sum", "to_process_files_sum", "processed_files_sum",
        "finalized_files_sum", "bandwidth_avg", "bandwidth_count", "tasks_count"}},
      {"TaskByWorkflowBuckets",
       ReadAndWrite<TaskByWorkflowBuckets>,
       R"({"BUCKETS":[{"count":10,"val":-1},{"val":0}]})",
       R"({"buckets":[{"count":10,"val":-1},{"val":0}]})",
       {}},
      {"TaskByWorkflowBucket",
       ReadAndWrite<TaskByWorkflowBucket>,
       R"({"finalized_files_sum":65536,"processed_size_sum":7,"to_process_files_sum":42,"val":2147483647,)"
       R"("to_process_size_sum":2147483646,"action":{"buckets":[{"count":10,"val":110}]},)"
       R"("processed_files_sum":1000,"bandwidth_avg":3,"tasks_count":12345,"count":-2147483648,)"
       R"("BANDWIDTH_COUNT":99})",
       R"({"action":{"buckets":[{"count":10,"val":110}]},"bandwidth_avg":3,"bandwidth_count":99,)"
       R"("count":-2147483648,"finalized_files_sum":65536,"processed_files_sum":1000,"processed_size_sum":7,)"
       R"("tasks_count":12345,"to_process_files_sum":42,"to_process_size_sum":2147483646,"val":2147483647})",
       {"val", "count", "to_process_size_sum", "processed_size_sum", "to_process_files_sum", "processed_files_sum",
        "finalized_files_sum", "bandwidth_avg", "bandwidth_count", "tasks_count"}},
      {"TaskFacetMetadataKeyBuckets",
       ReadAndWrite<TaskFacetMetadataKeyBuckets>,
       R"({"BUCKETS":[{"count":10,"val":"a"},{"val":""}]})",
       R"({"buckets":[{"count":10,"val":"a"},{"val":""}]})",
       {}},
      {"TaskFacetMetadataKeyBucket",
       ReadAndWrite<TaskFacetMetadataKeyBucket>,
       R"({"VAL":"k <&> 1","bandwidth_avg":65536,"processed_files_sum":42,"processed_size_sum":2147483646,)"
       R"("to_process_size_sum":-2147483648,"bandwidth_count":3,"tasks_count":99,)"
       R"("meta_value_t":{"buckets":[{"count":10,"val":"k10"}]},"count":2147483647,"to_process_files_sum":7,)"
       R"("finalized_files_sum":1000})",
       R"({"bandwidth_avg":65536,"bandwidth_count":3,"count":2147483647,"finalized_files_sum":1000,)"
       R"("meta_value_t":{"buckets":[{"count":10,"val":"k10"}]},"processed_files_sum":42,)"
       R"("processed_size_sum":2147483646,"tasks_count":99,"to_process_files_sum":7,)"
       R"("to_process_size_sum":-2147483648,"val":"k \u003c\u0026\u003e 1"})",
       {"count", "to_process_size_sum", "processed_size_sum", "to_process_files_sum", "processed_files_sum",
        "finalized_files_sum", "bandwidth_avg", "bandwidth_count", "tasks_count"}},
      {"TaskFacetMetadataValueBuckets",
       ReadAndWrite<TaskFacetMetadataValueBuckets>,
       R"({"BUCKETS":[{"count":10,"val":"a"},{"val":""}]})",
       R"({"buckets":[{"count":10,"val":"a"},{"val":""}]})",
       {}},
      {"TaskFacetMetadataBucket",
       ReadAndWrite<TaskFacetMetadataBucket>,
       R"({"TO_PROCESS_FILES_SUM":7,"to_process_size_sum":-2147483648,"processed_files_sum":42,)"
       R"("bandwidth_count":3,"val":"blue","finalized_files_sum":1000,"bandwidth_avg":65536,"tasks_count":99,)"
       R"("count":2147483647,"processed_size_sum":2147483646})",
       R"({"bandwidth_avg":65536,"bandwidth_count":3,"count":2147483647,"finalized_files_sum":1000,)"
       R"("processed_files_sum":42,"processed_size_sum":2147483646,"tasks_count":99,"to_process_files_sum":7,)"
       R"("to_process_size_sum":-2147483648,"val":"blue"})",
       {"count", "to_process_size_sum", "processed_size_sum", "to_process_files_sum", "processed_files_sum",
        "finalized_files_sum", "bandwidth_avg", "bandwidth_count", "tasks_count"}},
  };
  // The table is a function-local static, built on the first call and shared afterwards, so the
  // returned reference stays valid and callers may loop over it directly.
  return cases;
}

// Runs the whole table through one read and one write. Each key of an input also stands in the
// expected text, so a field that is not read, or is read but not written, leaves a gap. The key in
// capitals must come back in the record's own spelling: FILES_COUNT in the FileFacet row returns
// as files_count.
TEST(StatisticsModels, EveryKeyIsReadAndWrittenBackInByteOrder) {
  // Guards against a row lost or added unnoticed. A new row must raise this number, and also the
  // 20 at the end of the cost test if its record has a cost.
  ASSERT_EQ(StatisticsModels().size(), 43u);
  std::set<std::string> names;
  for (const ModelCase& c : StatisticsModels()) {
    // insert gives false in second when the name is already in the set. This catches a row that
    // was copied and left with its old name; the failure messages identify a row by its name
    // alone, so two rows with one name could not be told apart.
    EXPECT_TRUE(names.insert(c.name).second) << c.name << " twice";
    ReadBack got = c.read(c.input);
    // The status is empty after a clean read. The message behind the macro is built only when the
    // check fails, so Text() is called only while there is an error to read.
    EXPECT_FALSE(got.status) << c.name << ": " << got.status->Text();
    EXPECT_EQ(got.json, c.output) << c.name;
  }
}

// A 32-bit field takes a plain decimal integer within its width and nothing
// else; the field in error is left present holding 0 and every other field,
// nested ones included, is still read.
TEST(StatisticsModels, A32BitFieldRefusesWhatDoesNotFit) {
  // Each text is put into the JSON as it stands, so the last one is a quoted string and not a
  // number. The first two lie one step past either limit; 3000000000 would still fit an unsigned
  // 32-bit field. 12.0 and 1e3 are whole in value and are refused for their form, 12.5 for its
  // fraction.
  const std::string misfits[] = {"2147483648", "-2147483649", "3000000000", "12.0", "1e3", "12.5", "\"7\""};
  for (const ModelCase& c : StatisticsModels()) {
    // Rows without narrow keys, the bucket lists, pass through with no reading. val is listed only
    // where it is an integer, as in TaskFacetBucket; its text and free-form kinds are covered by
    // the cases in kEdges.
    for (const std::string& key : c.narrow) {
      for (const std::string& misfit : misfits) {
        // The checks below run for many combinations, so the trace names the row, the key and the
        // value, for example FileFacet.count = 2147483648.
        SCOPED_TRACE(c.name + "." + key + " = " + misfit);
        // Spoils one field per reading and leaves the rest of the input as it was. The change must
        // hit the record's own member and not one of the same name further down: the ByDateFacet
        // input opens with a nested count of 16, and its top-level count comes much later. The key
        // is given in lower case although some inputs spell it in capitals, such as FILES_COUNT in
        // the FileFacet row.
        ReadBack got = c.read(WithMember(c.input, key, misfit));
        EXPECT_TRUE(got.status) << "taken";
        // The expected text is the row's normal output with one value set to 0. For FileFacet with
        // count 2147483648 that is
        // {"cost":16777216,"count":0,"file_size_sum":2147483646,"files_count":-2147483648}. Absent
        // fields are not written, so the key standing there with 0 is what proves that the field
        // was left present and not dropped.
        EXPECT_EQ(got.json, WithMember(c.output, key, "0"));
      }
    }
  }
}

// cost is a 32-bit float wherever it stands: a number is rounded to the
// nearest float, one beyond the float range fails that field alone.
TEST(StatisticsModels, CostIsA32BitFloat) {
  // Counts the rows really tested, because rows without a cost are skipped. Without this count, a
  // lookup that found nothing would let the test pass with no check made.
  int with_cost = 0;
  for (const ModelCase& c : StatisticsModels()) {
    // The lookup has to ignore letter case: the ByDateFacetBucket and ByFileExtensionFacet inputs
    // spell the key COST, and the 20 expected below includes both.
    if (!FindMember(c.input, "cost")) continue;
    ++with_cost;
    SCOPED_TRACE(c.name);
    // 16777217 is 2 to the 24th plus 1, the first whole number a 32-bit float cannot hold. It lies
    // midway between 16777216 and 16777218, and the tie goes to the neighbour with the even
    // significand, hence 16777216. A field kept as a 64-bit float would give back 16777217
    // unchanged.
    ReadBack rounded = c.read(WithMember(c.input, "cost", "16777217"));
    // Losing digits is no error for a float field, unlike the integer fields, where a value that
    // cannot be kept exactly is refused.
    EXPECT_FALSE(rounded.status);
    EXPECT_EQ(rounded.json, WithMember(c.output, "cost", "16777216"));
    // 1e39 is past the largest 32-bit float, about 3.4e38, but well inside the 64-bit range, so
    // the failure comes from the width of the field and not from a number that cannot be parsed.
    // The field ends present with 0, just as a refused integer does.
    ReadBack beyond = c.read(WithMember(c.input, "cost", "1e39"));
    EXPECT_TRUE(beyond.status);
    EXPECT_EQ(beyond.json, WithMember(c.output, "cost", "0"));
  }
  // The task records, StorageFacet and its relatives, and the bucket lists have no cost and were
  // skipped above. Adding a row with a cost raises this number.
  EXPECT_EQ(with_cost, 20);  // every file facet and file bucket
}

// One reading with both texts written out in full, because its output does not follow from a
// fixture by swapping a single value as in the tests above. A case that must fail has an output
// too: what is left of the record once the misfit has been dealt with.
struct EdgeCase {
  std::string name;
  // A plain function pointer: ReadAndWrite has the same signature for each record type it is used
  // with, so cases for different records can stand in one array.
  ReadBack (*read)(std::string_view);
  std::string input;
  std::string output;
  // The default lets a row that expects a clean reading leave this out; a row whose reading must
  // report an error ends in true.
  bool mismatch = false;  // reading reports a value that does not fit its field
};

// Several outcomes are told apart here. A typed field given the wrong kind ends present with its
// empty value: the number 7 in a text val gives "val":"", a list given as an object gives
// "buckets":[], a breakdown given as an array gives "type":{}. The free-form val ends absent
// instead, as with 1e400. JSON null makes a member absent with no error. A key the record does not
// have is dropped, also with no error, so in_cache inside ByFileExtensionFacet vanishes while
// count is kept.
const EdgeCase kEdges[] = {
    // The three kinds of val.
    {"free-form val: a number is a 64-bit float", ReadAndWrite<ByDateFacetBucket>, R"({"val":1000})",
     R"({"val":1000})"},
    {"free-form val: the same digits as a text stay a text", ReadAndWrite<ByDateFacetBucket>, R"({"val":"1000"})",
     R"({"val":"1000"})"},
    {"free-form val: beyond 32 bits and with a fraction", ReadAndWrite<ByDateFacetBucket>,
     R"({"count":1,"val":3000000000.5})", R"({"count":1,"val":3000000000.5})"},
    {"free-form val: boolean", ReadAndWrite<ByDateFacetBucket>, R"({"val":false})", R"({"val":false})"},
    {"free-form val: object and array, keys written sorted", ReadAndWrite<ByDateFacetBucket>,
     R"({"val":{"b":[1,"x<",null,true],"a":{}}})", R"({"val":{"a":{},"b":[1,"x\u003c",null,true]}})"},
    {"free-form val: null is no value", ReadAndWrite<ByDateFacetBucket>, R"({"val":null,"count":2})", R"({"count":2})"},
    {"free-form val: beyond a 64-bit float", ReadAndWrite<ByDateFacetBucket>, R"({"val":1e400,"count":2})",
     R"({"count":2})", true},
    {"flat facet bucket takes any val", ReadAndWrite<ByGroupOwnerFacet>,
     R"({"group_owner_id_l":{"buckets":[{"val":7},{"val":"staff"}]}})",
     R"({"group_owner_id_l":{"buckets":[{"val":7},{"val":"staff"}]}})"},
    {"metadata key val is text", ReadAndWrite<ByMetadataKeyBucket>, R"({"val":7,"count":4})", R"({"count":4,"val":""})",
     true},
    {"metadata value val is text", ReadAndWrite<ByMetadataBucket>, R"({"val":true,"count":4})",
     R"({"count":4,"val":""})", true},
    {"task metadata val is text", ReadAndWrite<TaskFacetMetadataBucket>, R"({"val":7,"count":4})",
     R"({"count":4,"val":""})", true},
    {"task status val is an integer", ReadAndWrite<TaskFacetBucket>, R"({"val":"1","count":4})",
     R"({"count":4,"val":0})", true},
    {"storage type val is an integer", ReadAndWrite<ByTypeFacetBucket>, R"({"val":"tape","count":4})",
     R"({"count":4,"val":0})", true},
    {"a set zero val is written", ReadAndWrite<TaskFacetBucket>, R"({"val":0})", R"({"val":0})"},

    // Bucket lists: present and empty, absent, null.
    {"empty bucket list", ReadAndWrite<ByDateFacetBuckets>, R"({"buckets":[]})", R"({"buckets":[]})"},
    {"null bucket list", ReadAndWrite<ByDateFacetBuckets>, R"({"buckets":null})", "{}"},
    {"breakdown without its list", ReadAndWrite<ByFileExtensionFacet>, R"({"file_extension_s":{}})",
     R"({"file_extension_s":{}})"},
    {"empty value list", ReadAndWrite<ByMetadataKeyBucket>, R"({"meta_value_t":{"buckets":[]}})",
     R"({"meta_value_t":{"buckets":[]}})"},
    {"storage breakdown without its list", ReadAndWrite<StoragePoolFacets>, R"({"pool_type_i":{}})",
     R"({"pool_type_i":{}})"},
    {"null breakdown", ReadAndWrite<ByTaskStatusFacet>, R"({"status":null,"count":1})", R"({"count":1})"},
    {"breakdown given as an array", ReadAndWrite<ByTaskWorkflowFacet>, R"({"type":[{"val":1}],"count":7})",
     R"({"count":7,"type":{}})", true},
    {"bucket list given as an object", ReadAndWrite<TaskFacetBuckets>, R"({"buckets":{"val":1}})", R"({"buckets":[]})",
     true},

    // Present members with nothing in them, and keys of other records.
    {"empty age member", ReadAndWrite<ByDateFacet>, R"({"in_cache":{}})", R"({"in_cache":{}})"},
    {"empty secondary member", ReadAndWrite<BySecondaryStorageFacet>, R"({"on_no_secondary":{}})",
     R"({"on_no_secondary":{}})"},
    {"flat facet has no age breakdown", ReadAndWrite<ByFileExtensionFacet>, R"({"in_cache":{"count":1},"count":2})",
     R"({"count":2})"},
    {"storage facets have no age breakdown at their top", ReadAndWrite<ByPrimaryStorageFacet>,
     R"({"in_cache":{"count":1},"on_primary_nas":{"in_cache":{"count":3}}})",
     R"({"on_primary_nas":{"in_cache":{"count":3}}})"},
    {"a secondary member has no primary names", ReadAndWrite<BySecondaryStorageFacet>,
     R"({"on_any_secondary":{"prim_name_s":{"buckets":[]},"sec_pool_name_s":{"buckets":[{"val":"p"}]}}})",
     R"({"on_any_secondary":{"sec_pool_name_s":{"buckets":[{"val":"p"}]}}})"},
    {"a primary member has no secondary pools", ReadAndWrite<ByPrimaryStorageFacet>,
     R"({"on_primary_container":{"sec_pool_name_s":{"buckets":[]},"prim_name_s":{"buckets":[{"val":"c"}]}}})",
     R"({"on_primary_container":{"prim_name_s":{"buckets":[{"val":"c"}]}}})"},

    // A figure that does not fit, deep inside: only that figure is lost.
    {"one bucket's sum beyond 32 bits", ReadAndWrite<BySecondaryTapeFacet>,
     R"({"count":9,"sec_tape_library_name_s":{"buckets":[{"val":"lib","count":9}]},)"
     R"("sec_tape_barcode_s":{"buckets":[{"val":"T1","file_size_sum":2147483648,"count":5,)"
     R"("in_cache":{"file_size_sum":1}},{"val":"T2","count":4}]},"sec_pool_name_s":{"buckets":[{"val":"p"}]}})",
     R"({"count":9,"sec_pool_name_s":{"buckets":[{"val":"p"}]},"sec_tape_barcode_s":{"buckets":[{"count":5,)"
     R"("file_size_sum":0,"in_cache":{"file_size_sum":1},"val":"T1"},{"count":4,"val":"T2"}]},)"
     R"("sec_tape_library_name_s":{"buckets":[{"count":9,"val":"lib"}]}})",
     true},
    {"task size sum beyond 32 bits in an action bucket", ReadAndWrite<ByTaskWorkflowFacet>,
     R"({"type":{"buckets":[{"val":1,"action":{"buckets":[{"val":2,"to_process_size_sum":2147483648}]},)"
     R"("count":7}]},"count":7})",
     R"({"count":7,"type":{"buckets":[{"action":{"buckets":[{"to_process_size_sum":0,"val":2}]},"count":7,)"
     R"("val":1}]}})",
     true},
};

// Checks status and text for failing cases as well as clean ones, since a misfit may cost only its
// own field. In the barcode case the bucket T1 has its file_size_sum of 2147483648 turned into 0
// but keeps its count of 5 and its nested in_cache, and the bucket T2 after it is still read.
TEST(StatisticsModels, EdgesOfTheKindsAndShapes) {
  for (const EdgeCase& c : kEdges) {
    SCOPED_TRACE(c.name);
    ReadBack got = c.read(c.input);
    // Both sides are compared as flags, so an expected error that did not come fails just like an
    // unexpected one. In the first of these the status is empty, and the conditional keeps Text()
    // from being called on it while the message is built.
    EXPECT_EQ(got.status.has_value(), c.mismatch) << (got.status ? got.status->Text() : "");
    EXPECT_EQ(got.json, c.output);
  }
}

// Gives the record's JSON, or a bracketed text with the reason when writing fails. That text is
// not JSON, so it cannot equal an expected output, and the failed comparison prints the reason
// instead of reading a result that is not there.
template <class M>
std::string Written(const M& m) {
  auto json = m.MarshalJSON();
  return json ? *json : "<unwritable: " + json.error().Text() + ">";
}

// The examples of the records' descriptions, built with the setters, written,
// then read back and written again.
TEST(StatisticsModels, ExamplesBuiltWithSettersRoundTrip) {
  // The setters are called in another order than the keys are written: val is set first and comes
  // out last. cost is never set and does not appear, so the text holds just what was set.
  ByDateFacetBucket pdf;
  pdf.SetVal("pdf");
  pdf.SetCount(3);
  pdf.SetFilesCount(3);
  pdf.SetFileSizeSum(1024);
  FileFacet cached;
  cached.SetCount(1);
  // An age member is a whole FileFacet nested in the bucket. With only its count set it is written
  // as {"count":1}, with no zeros for the figures left alone.
  pdf.SetInCache(cached);
  const std::string pdf_json = R"({"count":3,"file_size_sum":1024,"files_count":3,"in_cache":{"count":1},"val":"pdf"})";
  EXPECT_EQ(Written(pdf), pdf_json);
  // The check before this one covers writing alone. Here the same text is read and written again,
  // and equality shows that the reader accepts what the writer produces and that nothing is lost
  // or added on the way.
  EXPECT_EQ(ReadAndWrite<ByDateFacetBucket>(pdf_json).json, pdf_json);

  // Built from the inside out: the value bucket blue goes into a value list, the list into the key
  // bucket color, color into a key list, and that list into the facet. Each record has its values
  // before it is handed on; keep that order when changing the example, so that it does not depend
  // on whether a setter takes a copy.
  ByMetadataBucket blue;
  blue.SetVal("blue");
  blue.SetCount(4);
  ByMetadataValueBuckets values;
  values.SetBuckets({blue});
  ByMetadataKeyBucket color;
  color.SetVal("color");
  color.SetCount(4);
  color.SetMetaValueT(values);
  ByMetadataKeyBuckets keys;
  keys.SetBuckets({color});
  ByMetadataFacet metadata;
  // The 10 stands over a single key bucket with a count of 4 and is written as it was set: a
  // facet's count is not derived from its buckets.
  metadata.SetCount(10);
  metadata.SetMetaKeyS(keys);
  // Keys are sorted at each level separately. In the color bucket the order is count,
  // meta_value_t, val, so the name color stands behind the whole list of its values, while blue
  // closes the bucket inside that list.
  const std::string metadata_json =
      R"({"count":10,"meta_key_s":{"buckets":[{"count":4,"meta_value_t":{"buckets":[{"count":4,"val":"blue"}]},)"
      R"("val":"color"}]}})";
  EXPECT_EQ(Written(metadata), metadata_json);
  EXPECT_EQ(ReadAndWrite<ByMetadataFacet>(metadata_json).json, metadata_json);

  // The bucket type used for pdf above serves here in the list under sec_pool_name_s. With just
  // val and count set, it is written as {"count":4,"val":"archive"}.
  ByDateFacetBucket archive;
  archive.SetVal("archive");
  archive.SetCount(4);
  ByDateFacetBuckets pools;
  pools.SetBuckets({archive});
  BySecondaryTypeFacet tape;
  tape.SetCount(4);
  tape.SetSecPoolNameS(pools);
  // Both members of the secondary facet are of this one type and differ only in what is set. This
  // one gets no pool list, and the list is then missing from the text instead of appearing empty.
  BySecondaryTypeFacet none;
  none.SetCount(6);
  BySecondaryStorageFacet secondary;
  secondary.SetCount(10);
  secondary.SetOnSecondaryTape(tape);
  // Set after on_secondary_tape but written before it, because the keys first differ after on_,
  // where n sorts before s.
  secondary.SetOnNoSecondary(none);
  const std::string secondary_json = R"({"count":10,"on_no_secondary":{"count":6},"on_secondary_tape":{"count":4,)"
                                     R"("sec_pool_name_s":{"buckets":[{"count":4,"val":"archive"}]}}})";
  EXPECT_EQ(Written(secondary), secondary_json);
  EXPECT_EQ(ReadAndWrite<BySecondaryStorageFacet>(secondary_json).json, secondary_json);

  // In the task records val is an integer, so the 2 here and the 1 below are written without
  // quotes. The two levels use different bucket types: TaskByWorkflowBucket has an action member
  // holding a further list, and TaskFacetBucket has no such member, so the nesting ends with it.
  TaskFacetBucket copy;
  copy.SetVal(2);
  copy.SetCount(7);
  TaskFacetBuckets actions;
  actions.SetBuckets({copy});
  TaskByWorkflowBucket archiving;
  archiving.SetVal(1);
  archiving.SetCount(7);
  archiving.SetAction(actions);
  TaskByWorkflowBuckets types;
  types.SetBuckets({archiving});
  ByTaskWorkflowFacet workflow;
  workflow.SetCount(7);
  workflow.SetType(types);
  // From the outside in: the facet counts 7, its type list has one bucket with val 1, and the
  // action list of that bucket has one bucket with val 2. action sorts before count and val, so
  // the inner bucket comes first in the text and must not be taken for the outer one.
  const std::string workflow_json =
      R"({"count":7,"type":{"buckets":[{"action":{"buckets":[{"count":7,"val":2}]},"count":7,"val":1}]}})";
  EXPECT_EQ(Written(workflow), workflow_json);
  EXPECT_EQ(ReadAndWrite<ByTaskWorkflowFacet>(workflow_json).json, workflow_json);
}

// An absent member reads as a record with nothing in it, whose bucket list
// is absent and empty; a present one is reached by reference.
TEST(StatisticsModels, AbsentMembersReadAsEmptyRecords) {
  // Nothing is set here, so the checks below walk through absent members. The plain getters give
  // an empty record where a member is missing, which lets a caller chain them without a test at
  // each step. The Has methods and the second value of the Ok getter are what tell an absent
  // member from one that is present and empty.
  ByPrimaryStorageFacet primary;
  EXPECT_FALSE(primary.HasOnPrimaryNas());
  EXPECT_FALSE(primary.GetOnPrimaryNasOk().second);
  EXPECT_FALSE(primary.GetOnPrimaryNas().HasCount());
  // Goes two absent members down, the NAS member and its name list, and asks whether that list has
  // buckets. The next check asks for the buckets themselves and gets a list of length zero, so a
  // caller can loop over it without asking first.
  EXPECT_FALSE(primary.GetOnPrimaryNas().GetPrimNameS().HasBuckets());
  EXPECT_TRUE(primary.GetOnPrimaryNas().GetPrimNameS().GetBuckets().empty());

  ByTaskStatusFacet status;
  EXPECT_TRUE(status.GetStatus().GetBuckets().empty());
  // Comes after the getter on purpose: reading an absent member must not create it, or the text
  // would be {"status":{}}.
  EXPECT_EQ(Written(status), "{}");
  StorageFacet storage;
  EXPECT_FALSE(storage.HasTape());
  EXPECT_FALSE(storage.GetTape().HasCount());
  EXPECT_EQ(Written(DefaultFacet{}), "{}");
  // An absent text reads as the empty string, which is also what a text set to empty gives, so the
  // getter alone cannot tell the two apart.
  EXPECT_EQ(ByMetadataKeyBucket{}.GetVal(), "");

  // A change through the Ok reference changes the record.
  primary.SetOnPrimaryNas(ByPrimaryTypeFacet{});
  // With the member now set, the Ok getter gives access to the one stored inside primary. The
  // assertion on present stands before the first use of nas because nas is meant to be followed
  // only when present is true.
  auto [nas, present] = primary.GetOnPrimaryNasOk();
  ASSERT_TRUE(present);
  nas->SetCount(5);
  // SetCount was called on nas alone, yet the 5 appears in the text of primary. A getter that
  // handed out a copy would leave {"on_primary_nas":{}} here.
  EXPECT_EQ(Written(primary), R"({"on_primary_nas":{"count":5}})");

  // The free-form val alone can be made absent again.
  ByDateFacetBucket bucket;
  // Zero is a value and not a sign of absence: HasVal turns true and the key is written, in line
  // with the kEdges case where a val of 0 is read and kept.
  bucket.SetVal(0);
  EXPECT_TRUE(bucket.HasVal());
  EXPECT_EQ(Written(bucket), R"({"val":0})");
  // A default JsonValue is JSON null, and in this field null means no value. The setter thus
  // agrees with reading, where {"val":null,"count":2} comes back as {"count":2}.
  bucket.SetVal(JsonValue());
  EXPECT_FALSE(bucket.HasVal());
  EXPECT_EQ(Written(bucket), "{}");
}

// A cost or a free-form number that is not finite makes writing fail for
// every record that holds it, at any depth, and no text comes out.
TEST(StatisticsModels, NotAFiniteNumberFailsWriting) {
  // JSON has no form for NaN or infinity, so a record holding one cannot be written. This facet is
  // not written on its own but buried under further records, to see whether the failure reaches
  // the top.
  FileFacet nan_cost;
  nan_cost.SetCost(std::numeric_limits<float>::quiet_NaN());
  ByDateFacetBucket deep;
  deep.SetVal("nas1");
  deep.SetLess1Year(nan_cost);
  ByDateFacetBuckets names;
  // The bad bucket stands second, behind an empty one that can be written as {}, so a writer that
  // looked only at the first element of a list would miss it.
  names.SetBuckets({ByDateFacetBucket{}, deep});
  ByPrimaryTypeFacet member;
  member.SetPrimNameS(names);
  ByPrimaryStorageFacet primary;
  // Gives the top record a valid figure of its own. Even so no partial text may come out: the
  // result is an error, not {"count":1}.
  primary.SetCount(1);
  primary.SetOnPrimaryNas(member);
  // The NaN sits at on_primary_nas, prim_name_s, buckets[1], less_1_year, cost. The error has to
  // pass up through each of these levels; one level that swallowed it would let text come out with
  // that member missing or wrong.
  EXPECT_FALSE(primary.MarshalJSON());

  FileFacet infinite;
  // Negative infinity, so that a check for NaN alone, or one that compares only with the largest
  // float, does not pass.
  infinite.SetCost(-std::numeric_limits<float>::infinity());
  EXPECT_FALSE(infinite.MarshalJSON());

  ByDateFacetBucket nan_val;
  // Here the number lies inside an array inside the free-form val, so the writer has to look
  // through the whole JSON value and not only at its top. The 1 in front is valid and shows that
  // one good element does not let the array through.
  nan_val.SetVal(JsonValue::Array{1, std::nan("")});
  EXPECT_FALSE(nan_val.MarshalJSON());
  ByGroupOwnerFacet owner;
  ByDateFacetBuckets with_nan;
  // Puts the failing bucket into a list and the list into a flat facet. The error now starts in
  // val instead of cost and has to rise through buckets and group_owner_id_l to the facet.
  with_nan.SetBuckets({nan_val});
  owner.SetGroupOwnerIdL(with_nan);
  EXPECT_FALSE(owner.MarshalJSON());
}

}  // namespace
}  // namespace sdk
