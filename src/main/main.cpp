// The desktop application: `talvik` opens the window; `talvik --serve [--port N]` runs the same
// start-up and serves the page and the commands on the loopback bridge instead.

#include <iostream>
#include <stdexcept>
#include <string>

#include "core/allocator.hpp"
#include "infrastructure/platform/bridge.hpp"
#include "infrastructure/platform/context.hpp"
#include "infrastructure/platform/invoke.hpp"
#include "infrastructure/platform/window/window_shell.hpp"
#include "main/startup.hpp"

int main(int argc, char** argv) {
    allocator::configure();
    bridge::CommandLine command_line;
    try {
        command_line = bridge::parse_command_line(argc, argv);
    } catch (const std::invalid_argument& e) {
        std::cerr << "talvik: " << e.what() << "\nusage: talvik [--serve [--port N]]\n";
        return 2;
    }

    app::StartupOptions options;
    if (command_line.serve) {
        const int port = command_line.port;
        options.run_shell = [port](platform::Invoker& invoker, const context::AppContext& ctx,
                                   const app::SetupStep& setup) {
            return bridge::serve(invoker, ctx, port, setup);
        };
    } else {
        options.run_shell = [](platform::Invoker& invoker, const context::AppContext& ctx,
                               const app::SetupStep& setup) {
            return window_shell::run(invoker, ctx, setup);
        };
        // Started from a menu, nobody reads the error stream.
        options.tell_person = [](const std::string& text) {
            (void)window_shell::show_refusal(text);
        };
    }
    return app::startup(options);
}
