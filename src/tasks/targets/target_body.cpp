#include "src/tasks/targets/target_body.h"

#include "src/tasks/targets/target_kind.h"

namespace kv::tasks {
namespace {

// The members both bodies carry alike. The record is built afresh, so the
// pool record (and the members the front end never sets) stay absent.
template <TargetRecord T>
T CommonBody(const T& target) {
  T body;
  if (target.HasContainer()) body.SetContainer(target.GetContainer());
  if (target.HasPool()) body.SetPoolId(target.GetPool().GetId());
  if (target.HasParentStorageId()) body.SetParentStorageId(target.GetParentStorageId());
  if (target.HasStorageName()) body.SetStorageName(target.GetStorageName());
  body.SetType(GetTargetType(target));
  return body;
}

}  // namespace

sdk::TaskSource ToSourceUp(const sdk::TaskSource& source) {
  sdk::TaskSource body = CommonBody(source);
  if (source.HasNodePaths()) {
    body.SetNodePaths(source.GetNodePaths());
  } else if (source.HasContainer()) {
    body.SetNodePaths({std::string("/").append(source.GetContainer().GetName())});
  }
  return body;
}

sdk::TaskDestination ToDestinationUp(const sdk::TaskDestination& destination) {
  sdk::TaskDestination body = CommonBody(destination);
  if (destination.HasNodePath()) {
    body.SetNodePath(destination.GetNodePath());
  } else if (destination.HasContainer()) {
    body.SetNodePath(std::string("/").append(destination.GetContainer().GetName()));
  }
  return body;
}

}  // namespace kv::tasks
