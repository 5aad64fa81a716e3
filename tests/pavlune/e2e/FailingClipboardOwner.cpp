// Takes the CLIPBOARD with a text offer and then declines to hand the text over ("refuse") or
// never answers at all ("silent"). Prints "owner" once it holds the clipboard and "asked TARGET"
// for each request; ends when another client takes the clipboard.
#include "tests/platform/X11SelectionOwner.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "refuse" && mode != "silent")
        return 2;
    X11SelectionOwner owner(mode == "refuse" ? X11SelectionOwner::Behaviour::Refuse
                                             : X11SelectionOwner::Behaviour::Ignore,
                            {{"UTF8_STRING", "STRING", "TEXT"}, "カタカナ", 0});
    if (!owner.Owns())
        return 1;
    std::printf("owner\n");
    std::fflush(stdout);
    owner.onRequest = [](const std::string& target) {
        std::printf("asked %s\n", target.c_str());
        std::fflush(stdout);
    };
    owner.Serve([] { return false; });
    return 0;
}
