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
  if (target.HasPool()) body.SetPoolId(sdk::GetId(target.GetPoolOk().first));
  if (target.HasParentStorageId()) body.SetParentStorageId(target.GetParentStorageId());
  if (target.HasStorageName()) body.SetStorageName(target.GetStorageName());
  body.SetType(GetTargetType(target));
  return body;
}

// "/" and the container's name, read where it lies.
std::string ContainerPath(const sdk::Container* container) {
  std::string path = "/";
  if (const auto [name, has_name] = sdk::GetNameOk(container); has_name) path += *name;
  return path;
}

}  // namespace

sdk::TaskSource ToSourceUp(const sdk::TaskSource& source) {
  sdk::TaskSource body = CommonBody(source);
  if (source.HasNodePaths()) {
    body.SetNodePaths(source.GetNodePaths());
  } else if (source.HasContainer()) {
    body.SetNodePaths({ContainerPath(source.GetContainerOk().first)});
  }
  return body;
}

sdk::TaskDestination ToDestinationUp(const sdk::TaskDestination& destination) {
  sdk::TaskDestination body = CommonBody(destination);
  if (destination.HasNodePath()) {
    body.SetNodePath(destination.GetNodePath());
  } else if (destination.HasContainer()) {
    body.SetNodePath(ContainerPath(destination.GetContainerOk().first));
  }
  return body;
}

}  // namespace kv::tasks
