// Takes the Wayland clipboard through wlroots data control with a text offer that then fails:
//   refuse  closes the descriptor without writing
//   silent  keeps the descriptor open and never writes
//   vanish  ends the process when asked
// Prints "owner" once it holds the clipboard and "asked MIME" for each request; ends when another
// program takes the clipboard.
#include "wlr-data-control-unstable-v1-client.h"

#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string mode;
wl_seat* seat = nullptr;
zwlr_data_control_manager_v1* manager = nullptr;
bool cancelled = false;
std::vector<int> heldOpen;

void OnGlobal(void*, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t)
{
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat)
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
        manager = static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t)
{}

void OnSend(void*, zwlr_data_control_source_v1*, const char* mimeType, std::int32_t fd)
{
    std::printf("asked %s\n", mimeType);
    std::fflush(stdout);
    if (mode == "vanish")
        std::_Exit(0);
    if (mode == "silent")
        heldOpen.push_back(fd);
    else
        close(fd);
}

void OnCancelled(void*, zwlr_data_control_source_v1*)
{
    cancelled = true;
}

const wl_registry_listener kRegistry{OnGlobal, OnGlobalRemove};
const zwlr_data_control_source_v1_listener kSource{OnSend, OnCancelled};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s refuse|silent|vanish\n", argv[0]);
        return 2;
    }
    mode = argv[1];
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return 1;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, nullptr);
    wl_display_roundtrip(display);
    if (!seat || !manager) {
        std::fprintf(stderr, "no seat or no data control\n");
        return 1;
    }
    zwlr_data_control_device_v1* device =
        zwlr_data_control_manager_v1_get_data_device(manager, seat);
    zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(manager);
    zwlr_data_control_source_v1_add_listener(source, &kSource, nullptr);
    zwlr_data_control_source_v1_offer(source, "text/plain;charset=utf-8");
    zwlr_data_control_source_v1_offer(source, "text/plain");
    zwlr_data_control_device_v1_set_selection(device, source);
    wl_display_roundtrip(display);
    std::printf("owner\n");
    std::fflush(stdout);
    while (!cancelled && wl_display_dispatch(display) >= 0) {
    }
    return 0;
}
