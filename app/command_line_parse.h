// command_line_parse.h - how every trefoil program reads its command line.
//
//   CLI::App app{"what it does", "trefoil"};
//   app.add_flag("--stats", stats, "...");
//   int status = ParseCommandLine(app, argc, argv, stdout, stderr);
//   if (status >= 0) return status;   // --help, --version or a usage error
//
// CLI11 parses; this adds the house rules. --help and --version print to out
// and give status 0. Anything the parser rejects gives one line on err,
// "<program>: <what is wrong> (see --help)", and status 2, before the program
// has done anything else. -1 means: go on and run.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "base/version.h"

// --help in plain words: "Usage: NAME [OPTION]...", what the program does, then
// each option with the name of its value ("--fps N"), never the parser's own
// notes ("INT:INT in [1 - 240]", "Excludes: --window"), and the footer.
class PlainHelp : public CLI::Formatter {
  public:
    PlainHelp() { column_width(20); }
    std::string make_help(const CLI::App* app, std::string,
                          CLI::AppFormatMode mode) const override {
        std::string footer = app->get_footer();
        return "Usage: " + app->get_name() + " [OPTION]...\n" + app->get_description() +
               make_groups(app, mode) + (footer.empty() ? "" : "\n" + footer + "\n");
    }
    std::string make_option_name(const CLI::Option* option, bool) const override {
        return JoinNames(option->get_name(false, true));  // "-h, --help"
    }
    std::string make_option_opts(const CLI::Option* option) const override {
        if (!option->get_option_text().empty()) {
            return " " + option->get_option_text();
        }
        return option->get_type_size() == 0 ? "" : " " + option->get_type_name();
    }

  private:
    static std::string JoinNames(const std::string& names) {
        std::string joined;
        for (char c : names) {
            joined += c;
            if (c == ',') {
                joined += ' ';
            }
        }
        return joined;
    }
};

inline void AddVersionFlag(CLI::App& app) {
    app.set_version_flag("--version", app.get_name() + " " + TREFOIL_VERSION,
                         "print the version and exit");
}

// What the parser refused, in a few plain words: "unknown option '--x'",
// "unexpected argument 'x'", or CLI11's own message without its capital and
// full stop.
inline std::string RefusalMessage(const CLI::App& app, const CLI::ParseError& refused) {
    if (dynamic_cast<const CLI::ExtrasError*>(&refused) != nullptr && !app.remaining().empty()) {
        std::string word = app.remaining().front();
        if (word.size() > 1 && word[0] == '-') {
            return "unknown option '" + word.substr(0, word.find('=')) + "'";
        }
        return "unexpected argument '" + word + "'";
    }
    std::string what = refused.what();
    while (!what.empty() && (what.back() == '\n' || what.back() == '.')) {
        what.pop_back();
    }
    if (!what.empty() && what[0] >= 'A' && what[0] <= 'Z') {
        what[0] = static_cast<char>(what[0] - 'A' + 'a');
    }
    return what;
}

inline int ParseCommandLine(CLI::App& app, int argc, const char* const* argv, std::FILE* out,
                            std::FILE* err) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), out);
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        std::fputs(app.help("", CLI::AppFormatMode::All).c_str(), out);
        return 0;
    } catch (const CLI::CallForVersion& version) {
        std::fprintf(out, "%s\n", version.what());
        return 0;
    } catch (const CLI::ParseError& refused) {
        std::fprintf(err, "%s: %s (see --help)\n", app.get_name().c_str(),
                     RefusalMessage(app, refused).c_str());
        return 2;
    }
    return -1;
}
