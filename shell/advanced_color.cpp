#include "shell/advanced_color.h"

#include <cwchar>
#include <vector>

#include "shell/system_dlls.h"

namespace {

typedef LONG(WINAPI* BufferSizesProc)(UINT32, UINT32*, UINT32*);
typedef LONG(WINAPI* QueryConfigProc)(UINT32, UINT32*, DISPLAYCONFIG_PATH_INFO*, UINT32*,
                                      DISPLAYCONFIG_MODE_INFO*, DISPLAYCONFIG_TOPOLOGY_ID*);
typedef LONG(WINAPI* DeviceInfoProc)(DISPLAYCONFIG_DEVICE_INFO_HEADER*);

// Loaded at run time: Wine may lack them.
LONG SystemQuery(HMONITOR monitor, DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO* info) {
  static const auto sizes =
      SystemProc<BufferSizesProc>("user32.dll", "GetDisplayConfigBufferSizes");
  static const auto query = SystemProc<QueryConfigProc>("user32.dll", "QueryDisplayConfig");
  static const auto device = SystemProc<DeviceInfoProc>("user32.dll", "DisplayConfigGetDeviceInfo");
  if (sizes == nullptr || query == nullptr || device == nullptr) return ERROR_NOT_SUPPORTED;
  MONITORINFOEXW mi = {};
  mi.cbSize = sizeof mi;
  if (!GetMonitorInfoW(monitor, &mi)) return ERROR_INVALID_PARAMETER;
  UINT32 pathCount = 0, modeCount = 0;
  LONG status = sizes(QDC_ONLY_ACTIVE_PATHS, &pathCount, &modeCount);
  if (status != ERROR_SUCCESS) return status;
  std::vector<DISPLAYCONFIG_PATH_INFO> paths(pathCount);
  std::vector<DISPLAYCONFIG_MODE_INFO> modes(modeCount);
  status =
      query(QDC_ONLY_ACTIVE_PATHS, &pathCount, paths.data(), &modeCount, modes.data(), nullptr);
  if (status != ERROR_SUCCESS) return status;
  for (UINT32 i = 0; i < pathCount; ++i) {
    DISPLAYCONFIG_SOURCE_DEVICE_NAME source = {};
    source.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
    source.header.size = sizeof source;
    source.header.adapterId = paths[i].sourceInfo.adapterId;
    source.header.id = paths[i].sourceInfo.id;
    if (device(&source.header) != ERROR_SUCCESS) continue;
    if (std::wcscmp(source.viewGdiDeviceName, mi.szDevice) != 0) continue;
    *info = {};
    info->header.type = DISPLAYCONFIG_DEVICE_INFO_GET_ADVANCED_COLOR_INFO;
    info->header.size = sizeof *info;
    info->header.adapterId = paths[i].targetInfo.adapterId;
    info->header.id = paths[i].targetInfo.id;
    return device(&info->header);
  }
  return ERROR_NOT_FOUND;
}

}  // namespace

AdvancedColorSystem AdvancedColor = {SystemQuery};
const AdvancedColorSystem SystemAdvancedColor = {SystemQuery};

bool MonitorAdvancedColorOn(HMONITOR monitor) {
  if (monitor == nullptr || AdvancedColor.Query == nullptr) return false;
  DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO info = {};
  if (AdvancedColor.Query(monitor, &info) != ERROR_SUCCESS) return false;
  return info.advancedColorSupported != 0 && info.advancedColorEnabled != 0 &&
         info.advancedColorForceDisabled == 0;
}
