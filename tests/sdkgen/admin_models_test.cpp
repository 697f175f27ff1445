// The records of the administration services, each read from an object
// that holds every one of its keys and written back: the keys it knows, their
// types and widths, and the order they are written in.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/model_support.h"
#include "sdk/model_api_key.h"
#include "sdk/model_api_key_collection.h"
#include "sdk/model_api_key_full.h"
#include "sdk/model_api_key_scope.h"
#include "sdk/model_config_logger.h"
#include "sdk/model_email_recipient.h"
#include "sdk/model_email_recipient_collection.h"
#include "sdk/model_email_relay_server.h"
#include "sdk/model_info_response.h"
#include "sdk/model_list_hosts_response.h"
#include "sdk/model_list_services_response.h"
#include "sdk/model_log.h"
#include "sdk/model_log_collection.h"
#include "sdk/model_reset.h"
#include "sdk/model_reset_sections.h"
#include "sdk/model_service.h"
#include "sdk/model_service_node.h"
#include "sdk/model_sign_in.h"
#include "sdk/model_sign_in_user.h"
#include "sdk/model_snmp_server_configuration.h"
#include "sdk/model_snmp_trap.h"
#include "sdk/model_snmp_trap_collection.h"
#include "sdk/model_stats_response.h"
#include "sdk/model_system_group.h"
#include "sdk/model_system_group_collection.h"
#include "sdk/model_system_user.h"
#include "sdk/model_system_user_collection.h"
#include "sdk/model_user.h"
#include "sdk/model_user_collection.h"
#include "sdk/model_user_configuration.h"
#include "sdk/model_user_configuration_collection.h"

namespace sdk {
namespace {

// The reset section's value is a plain, always-written field: it has no
// presence test, unlike the section's optional times.
template <class M>
concept TellsValuePresence = requires(const M& m) {
  // The concept holds only if this call compiles for a const M; nothing is run.
  m.HasValue();
};
// This twin keeps the check honest: if the presence tests were renamed, the assertion that
// HasAfter exists would stop compiling, while the one that HasValue is absent would go on holding
// for the wrong reason.
template <class M>
concept TellsAfterPresence = requires(const M& m) {
  m.HasAfter();
};
static_assert(!TellsValuePresence<ResetSections>);
static_assert(TellsAfterPresence<ResetSections>);

// The outcome of one pass through a model: the failure of reading, if there was one, and the text
// written afterwards. Both are kept because the edge inputs expect a failure and a written record
// from the same pass.
struct ReadBack {
  Status error;
  std::string json;
};

// Reads into a default-constructed model and writes it out again. Each instantiation has the same
// signature whatever M is, so that one table can hold a plain function pointer for every record
// type.
template <class M>
ReadBack ReadAndWrite(std::string_view in) {
  M m;
  // The failure is stored and not returned at once, since the model is written whatever reading
  // said. For InfoResponse, cpus 2147483648 fails and is written as 0, yet the memory value beside
  // it, 9223372036854775807, is still read and written in full.
  Status error = UnmarshalJSON(in, m);
  auto json = m.MarshalJSON();
  // A failure to write is put into the text itself. It starts with "write failed", which matches
  // no expected JSON, so the comparison in the test fails and prints the reason.
  return {std::move(error), json ? *json : "write failed: " + json.error().Text()};
}

// One record type with its inputs and the exact text expected for each. The three edge fields have
// defaults, so a row for a record without an edge case stops after the fourth value.
struct ModelCase {
  // Names the row in the trace of a failing check; it plays no part in choosing the type, which is
  // fixed by the function pointer after it.
  std::string_view name;
  ReadBack (*read)(std::string_view);
  // Every key, in scrambled order, one of them in other letter case.
  std::string_view in;
  // The same values written back, keys in byte order.
  std::string_view out;
  // A second input at the edge of the types (mostly integers just outside
  // their field's width, which read as a present zero), what it is written
  // back as, and whether reading it reports a failure.
  std::string_view edge_in = {};
  // For User, an id of 2147483648 is one above the 32-bit maximum and comes back as 0. Cut down to
  // 32 bits it would have been -2147483648, so the zero shows that the value is rejected and not
  // wrapped, while the key still counts as present.
  std::string_view edge_out = {};
  // Stays false for an edge input that is unusual but valid, as the reset section read without its
  // value.
  bool edge_fails = false;
};

// Since whole strings are compared, a key that is missing, unknown, misspelt or out of order fails
// its row. A key that the record does not know is dropped without an error: the input of
// ListHostsResponse has a count, and its output has none.
TEST(AdminModels, EveryRecordReadsEveryKeyAndWritesThemInByteOrder) {
  // The values are picked to show a loss. 9007199254740993 is 2 to the 53rd plus 1, which a double
  // cannot hold, and 4294967297 does not fit 32 bits. A gid of 0 and an empty users list are
  // written because they were present. Times lose the trailing zeros of their fraction and a zero
  // offset becomes Z: 07:08:09.500+00:00 is written as 07:08:09.5Z, while 03:04:05.250000+02:00
  // keeps its offset as 03:04:05.25+02:00.
  const std::vector<ModelCase> cases = {
      // Users and sign-in.
      {"User", &ReadAndWrite<User>,
       R"({"updated_at":"2024-05-06T07:08:09.500+00:00","IS_ADMIN":true,"email":"a@b.c","id":2147483647,)"
       R"("password":"pw","created_at":"2023-01-02T03:04:05.250000+02:00","group_id":3,"username":"ann",)"
       R"("user_id":-2147483648})",
       R"({"created_at":"2023-01-02T03:04:05.25+02:00","email":"a@b.c","group_id":3,"id":2147483647,)"
       R"("is_admin":true,"password":"pw","updated_at":"2024-05-06T07:08:09.5Z","user_id":-2147483648,)"
       R"("username":"ann"})",
       R"({"id":2147483648,"user_id":-2147483649,"group_id":4294967296})", R"({"group_id":0,"id":0,"user_id":0})",
       true},
      {"UserCollection", &ReadAndWrite<UserCollection>, R"({"users":[{"username":"ann","id":1}],"COUNT":1})",
       R"({"count":1,"users":[{"id":1,"username":"ann"}]})", R"({"count":2147483648})", R"({"count":0})", true},
      {"SignIn", &ReadAndWrite<SignIn>, R"({"User":{"username":"ann","password":"pw"}})",
       R"({"user":{"password":"pw","username":"ann"}})"},
      {"SignInUser", &ReadAndWrite<SignInUser>, R"({"username":"ann","Password":"pw"})",
       R"({"password":"pw","username":"ann"})"},

      // API keys, configurations, system accounts.
      {"ApiKey", &ReadAndWrite<ApiKey>, R"({"name":"ci","KEY":"abc","id":7})", R"({"id":7,"key":"abc","name":"ci"})",
       R"({"id":2147483648})", R"({"id":0})", true},
      // The short key of a list holds no scopes.
      {"ApiKeyCollection", &ReadAndWrite<ApiKeyCollection>,
       R"({"count":2,"Api_Keys":[{"name":"ci","key":"abc","id":7,"api_key_scopes":[{"action":"x"}]}]})",
       R"({"api_keys":[{"id":7,"key":"abc","name":"ci"}],"count":2})", R"({"count":-2147483649})", R"({"count":0})",
       true},
      {"ApiKeyFull", &ReadAndWrite<ApiKeyFull>,
       R"({"api_key_scopes":[{"controller":"tasks","action":"index"},{"action":"show"}],"Name":"ci","key":"abc",)"
       R"("id":-7})",
       R"({"api_key_scopes":[{"action":"index","controller":"tasks"},{"action":"show"}],"id":-7,"key":"abc",)"
       R"("name":"ci"})",
       R"({"id":2147483648})", R"({"id":0})", true},
      {"ApiKeyScope", &ReadAndWrite<ApiKeyScope>, R"({"controller":"tasks","ACTION":"index"})",
       R"({"action":"index","controller":"tasks"})"},
      {"UserConfiguration", &ReadAndWrite<UserConfiguration>, R"({"value":"dark","Key":"theme","id":9})",
       R"({"id":9,"key":"theme","value":"dark"})", R"({"id":2147483648})", R"({"id":0})", true},
      {"UserConfigurationCollection", &ReadAndWrite<UserConfigurationCollection>,
       R"({"count":1,"CONFIGURATIONS":[{"value":"dark","key":"theme","id":9}]})",
       R"({"configurations":[{"id":9,"key":"theme","value":"dark"}],"count":1})", R"({"count":2147483648})",
       R"({"count":0})", true},
      {"SystemGroup", &ReadAndWrite<SystemGroup>, R"({"users":["root","ann"],"GID":0,"name":"wheel"})",
       R"({"gid":0,"name":"wheel","users":["root","ann"]})", R"({"gid":2147483648})", R"({"gid":0})", true},
      {"SystemGroupCollection", &ReadAndWrite<SystemGroupCollection>,
       R"({"groups":[{"users":[],"name":"wheel","gid":10}],"Count":1})",
       R"({"count":1,"groups":[{"gid":10,"name":"wheel","users":[]}]})", R"({"count":2147483648})", R"({"count":0})",
       true},
      {"SystemUser", &ReadAndWrite<SystemUser>, R"({"info":"Ann A.","gid":100,"UID":1000,"name":"ann"})",
       R"({"gid":100,"info":"Ann A.","name":"ann","uid":1000})", R"({"uid":2147483648,"gid":-2147483649})",
       R"({"gid":0,"uid":0})", true},
      {"SystemUserCollection", &ReadAndWrite<SystemUserCollection>, R"({"users":[{"uid":0,"name":"root"}],"COUNT":1})",
       R"({"count":1,"users":[{"name":"root","uid":0}]})", R"({"count":2147483648})", R"({"count":0})", true},

      // Systems.
      {"InfoResponse", &ReadAndWrite<InfoResponse>,
       R"({"uptime":9007199254740993,"timezone":"Europe/Paris","time":"2024-05-06T07:08:09.000Z","Cpus":8,)"
       R"("memory":17179869184,"ip":"10.0.0.1","hostname":"n1","uuid":"u-1"})",
       R"({"cpus":8,"hostname":"n1","ip":"10.0.0.1","memory":17179869184,"time":"2024-05-06T07:08:09Z",)"
       R"("timezone":"Europe/Paris","uptime":9007199254740993,"uuid":"u-1"})",
       R"({"cpus":2147483648,"memory":9223372036854775807})", R"({"cpus":0,"memory":9223372036854775807})", true},
      // Host and service lists carry no count.
      {"ListHostsResponse", &ReadAndWrite<ListHostsResponse>, R"({"count":1,"HOSTS":[{"hostname":"n1","cpus":2}]})",
       R"({"hosts":[{"cpus":2,"hostname":"n1"}]})"},
      {"ListServicesResponse", &ReadAndWrite<ListServicesResponse>,
       R"({"Services":[{"name":"db","nodes":[]}],"count":1})", R"({"services":[{"name":"db","nodes":[]}]})"},
      {"Service", &ReadAndWrite<Service>,
       R"({"nodes":[{"status":"STATUS_ALIVE","id":"a"}],"VERSION":"1.2","name":"db"})",
       R"({"name":"db","nodes":[{"id":"a","status":"STATUS_ALIVE"}],"version":"1.2"})"},
      {"ServiceNode", &ReadAndWrite<ServiceNode>,
       R"({"status":"STATUS_DEAD","stats":{"uptime":5,"memory":4294967296},"Address":"10.0.0.2:80","id":"n2"})",
       R"({"address":"10.0.0.2:80","id":"n2","stats":{"memory":4294967296,"uptime":5},"status":"STATUS_DEAD"})"},
      {"StatsResponse", &ReadAndWrite<StatsResponse>,
       R"({"errors":4294967303,"requests":9007199254740993,"GC":4294967297,"threads":4294967298,)"
       R"("memory":-4294967296,"uptime":4294967300,"started":4294967301,"timestamp":1715000000000})",
       R"({"errors":4294967303,"gc":4294967297,"memory":-4294967296,"requests":9007199254740993,)"
       R"("started":4294967301,"threads":4294967298,"timestamp":1715000000000,"uptime":4294967300})",
       R"({"gc":9223372036854775808,"uptime":-9223372036854775808})", R"({"gc":0,"uptime":-9223372036854775808})",
       true},
      {"Reset", &ReadAndWrite<Reset>,
       R"({"SECTIONS":[{"before":"2024-01-02T00:00:00.100+01:00","value":"db","after":"2024-01-01T00:00:00Z"}]})",
       R"({"sections":[{"after":"2024-01-01T00:00:00Z","before":"2024-01-02T00:00:00.1+01:00","value":"db"}]})"},
      // A section read without its value still writes one.
      {"ResetSections", &ReadAndWrite<ResetSections>,
       R"({"before":"2024-01-02T00:00:00.120+00:00","After":"2024-01-01T10:00:00.5-05:00","value":"db"})",
       R"({"after":"2024-01-01T10:00:00.5-05:00","before":"2024-01-02T00:00:00.12Z","value":"db"})",
       R"({"after":"2024-01-01T00:00:00Z"})", R"({"after":"2024-01-01T00:00:00Z","value":""})", false},

      // Logs.
      {"Log", &ReadAndWrite<Log>,
       R"({"stacktrace":"at x","error":"boom","tag":"api","hostname":"n1",)"
       R"("time":"2024-05-06T07:08:09.123456789+00:00","MSG":"<disk> & full","level":"error","id":"l1"})",
       R"({"error":"boom","hostname":"n1","id":"l1","level":"error","msg":"\u003cdisk\u003e \u0026 full",)"
       R"("stacktrace":"at x","tag":"api","time":"2024-05-06T07:08:09.123456789Z"})"},
      {"LogCollection", &ReadAndWrite<LogCollection>, R"({"logs":[{"msg":"m","level":"info"}],"Count":1})",
       R"({"count":1,"logs":[{"level":"info","msg":"m"}]})", R"({"count":2147483648})", R"({"count":0})", true},
      {"ConfigLogger", &ReadAndWrite<ConfigLogger>, R"({"LEVEL":"warn"})", R"({"level":"warn"})"},

      // E-mail.
      {"EmailRecipient", &ReadAndWrite<EmailRecipient>,
       R"({"severity_high":5,"severity_low":0,"Email_Address":"a@b.c","activation":1,"email_id":"e1"})",
       R"({"activation":1,"email_address":"a@b.c","email_id":"e1","severity_high":5,"severity_low":0})",
       R"({"activation":2147483648,"severity_low":2147483648,"severity_high":-2147483649})",
       R"({"activation":0,"severity_high":0,"severity_low":0})", true},
      {"EmailRecipientCollection", &ReadAndWrite<EmailRecipientCollection>,
       R"({"recipients":[{"email_id":"e1"}],"COUNT":1})", R"({"count":1,"recipients":[{"email_id":"e1"}]})",
       R"({"count":2147483648})", R"({"count":0})", true},
      {"EmailRelayServer", &ReadAndWrite<EmailRelayServer>,
       R"({"password":"pw","USER":"relay","sender":"kv@x","server":"smtp.x:25"})",
       R"({"password":"pw","sender":"kv@x","server":"smtp.x:25","user":"relay"})"},

      // SNMP.
      {"SnmpTrap", &ReadAndWrite<SnmpTrap>,
       R"({"severity_high":4,"severity_low":1,"community":"public","Manager":"10.0.0.9","version":"2c",)"
       R"("activation":0,"snmp_trap_id":"t1"})",
       R"({"activation":0,"community":"public","manager":"10.0.0.9","severity_high":4,"severity_low":1,)"
       R"("snmp_trap_id":"t1","version":"2c"})",
       R"({"activation":2147483648,"severity_low":2147483648,"severity_high":2147483648})",
       R"({"activation":0,"severity_high":0,"severity_low":0})", true},
      {"SnmpTrapCollection", &ReadAndWrite<SnmpTrapCollection>, R"({"traps":[{"snmp_trap_id":"t1"}],"Count":1})",
       R"({"count":1,"traps":[{"snmp_trap_id":"t1"}]})", R"({"count":2147483648})", R"({"count":0})", true},
      {"SnmpServerConfiguration", &ReadAndWrite<SnmpServerConfiguration>,
       R"({"contact":"ops","LOCATION":"rack 1","community":"public","version":"3"})",
       R"({"community":"public","contact":"ops","location":"rack 1","version":"3"})"},
  };
  // One row for each model header included above. A new record needs its header, its row and a
  // higher number here.
  ASSERT_EQ(cases.size(), 31u);

  for (const ModelCase& c : cases) {
    // All rows share the checks below, so without the name a failure would not tell which record
    // it belongs to.
    SCOPED_TRACE(c.name);
    ReadBack full = c.read(c.in);
    // The message is evaluated only when the check fails, that is when there is an error to take
    // the text from; on success the empty optional is not touched.
    EXPECT_FALSE(full.error) << full.error->Text();
    // The output also proves that letter case is ignored in reading only: IS_ADMIN in the input of
    // User is written as is_admin.
    EXPECT_EQ(full.json, c.out);
    // Written back, the output reads as itself.
    EXPECT_EQ(c.read(c.out).json, c.out);

    // Rows without an edge input end here; for instance SignIn holds only text, so it has no
    // integer to push out of range.
    if (c.edge_in.empty()) continue;
    ReadBack edge = c.read(c.edge_in);
    // Compares both ways: a failure that was expected but not reported is as wrong as one reported
    // for a valid input.
    EXPECT_EQ(edge.error.has_value(), c.edge_fails) << c.edge_in;
    // Checked even when reading failed, because what a failed read leaves in the model is part of
    // what callers see.
    EXPECT_EQ(edge.json, c.edge_out);
  }
}

}  // namespace
}  // namespace sdk
