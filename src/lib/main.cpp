// Qiro Auth: start-up of the desktop host.
#include <gtk/gtk.h>
#include <pthread.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "base/former_folder.h"
#include "base/secure.h"
#include "lib/assets.h"
#include "lib/compositing.h"
#include "lib/dumps.h"
#include "lib/host.h"
#include "lib/identity.h"
#include "lib/leftovers.h"
#include "lib/origin.h"
#include "lib/typed_text.h"
#include "window/titlebar_script.h"
#if QIRO_AUTOMATION
#include "lib/test_hooks.h"
#include "probe/command_hold.h"
#include "probe/focus_probe.h"
#endif

namespace {

using namespace qiro::host;

constexpr int kStartFailure = 101;
constexpr std::string_view kCouldNotStart = "Could not start Qiro Auth: ";
constexpr std::size_t kContextStack = 8388608;  // 8 MiB

struct Startup {
  HostContext context;
  MainWindow* main = nullptr;
  std::string failure;      // set when the application could not be built or run
  std::string focus_probe;  // test build: where to write focus changes
};

struct ContextBuild {
  Startup* startup;
  std::string title_bar_script;
  bool automation;
  bool mock_camera;
  Drawing drawing;
  std::string error;
};

// Builds the application context: identity, window description, policy, access rule and
// asset table. The table is proven readable here, before any window shows.
void* buildContext(void* data) {
  auto* build = static_cast<ContextBuild*>(data);
  try {
    const Asset* entry = findAsset("/index.html");
    if (entry == nullptr) throw std::runtime_error("the entry document is not embedded");
    if (decompressAsset(*entry).empty()) throw std::runtime_error("the entry document is empty");
    if (!isGranted(kMainWindowLabel, kEntryUri, "norvo_window")) {
      throw std::runtime_error("the access rule does not admit the entry document");
    }
    HostContext& context = build->startup->context;
    context.title_bar_script = build->title_bar_script;
    context.entry_uri = std::string(kEntryUri);
    context.automation = build->automation;
    context.mock_camera = build->mock_camera;
    context.drawing = build->drawing;
  } catch (const std::exception& e) {
    build->error = e.what();
  }
  return nullptr;
}

WebKitWebView* onCreateWebView(WebKitAutomationSession* /*session*/, Startup* startup) {
  return startup->main != nullptr ? startup->main->view : nullptr;
}

void onAutomationStarted(WebKitWebContext* /*context*/, WebKitAutomationSession* session,
                         Startup* startup) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  const std::string name(kDisplayName);
  webkit_application_info_set_name(info, name.c_str());
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(onCreateWebView), startup);
}

void onActivate(GtkApplication* app, Startup* startup) {
  if (startup->main != nullptr) return;
  std::string error;
  startup->main = createMainWindow(app, startup->context, error);
  if (startup->main == nullptr) {
    startup->failure = error;
    g_application_quit(G_APPLICATION(app));
    return;
  }
#if QIRO_AUTOMATION
  if (!startup->focus_probe.empty()) attachFocusProbe(*startup->main, startup->focus_probe.c_str());
#endif
}

#if QIRO_AUTOMATION
// Test build: what its flags ask of the program.
TestHooks testBuildHooks;

// Test build: the core's own time of each timed command, one line each, for the benchmarks.
FILE* coreTimes = nullptr;

void writeCoreTime(std::string_view command, double seconds) {
  std::fprintf(coreTimes, "%.*s %.9f\n", static_cast<int>(command.size()), command.data(), seconds);
  std::fflush(coreTimes);
}
#endif

int fail(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  return kStartFailure;
}

}  // namespace

int main(int argc, char** argv) {
  // First, before any secret exists: the shipped program leaves no core dump and admits no
  // debugger of the same user; the key, its salt and passphrases live in locked memory.
#if !QIRO_AUTOMATION
  (void)refuseCoreDumps();
#endif
  (void)qiro::lockSecretMemory();
  bool automation = false;
  bool mock_camera = false;
  Drawing drawing = drawingFor(thisMachine());
  Startup startup;
#if QIRO_AUTOMATION
  // Test build only: WebDriver starts the program with the first flag; the end-to-end tests
  // of a program started without WebDriver use the second; the benchmarks --core-times=;
  // --capture-without-display: the screen capture finds no DISPLAY (a desktop without X11);
  // tests that hold a command in progress --hold-commands= (probe/command_hold.h).
  // Under WebDriver the camera is WebKit's mock device unless the test asks for a machine
  // without one.
  constexpr std::string_view kFocusProbe = "--focus-probe=";
  constexpr std::string_view kCoreTimes = "--core-times=";
  constexpr std::string_view kHoldCommands = "--hold-commands=";
  bool no_camera = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == "--automation") automation = true;
    if (arg == "--no-mock-camera") no_camera = true;
    if (arg == "--capture-without-display") testBuildHooks.captureWithoutDisplay = true;
    if (arg.starts_with(kFocusProbe)) startup.focus_probe = arg.substr(kFocusProbe.size());
    if (arg.starts_with(kHoldCommands)) {
      holdCommandsAt(std::string(arg.substr(kHoldCommands.size())).c_str(), testBuildHooks);
    }
    if (arg.starts_with(kCoreTimes) && coreTimes == nullptr) {
      coreTimes = std::fopen(std::string(arg.substr(kCoreTimes.size())).c_str(), "a");
      if (coreTimes != nullptr) testBuildHooks.coreTime = writeCoreTime;
    }
  }
  setTestHooks(&testBuildHooks);
  mock_camera = automation && !no_camera;
  // Tests run the same flows drawn either way, whatever the machine's GL.
  if (const char* forced = std::getenv("QIRO_TEST_DRAWING"))
    drawing = forcedDrawing(forced, drawing);
#else
  (void)argc;
  (void)argv;
#endif

  // 1-2. The title-bar script, assembled once: the host extension `local-only`.
  std::string title_bar_script;
  try {
    title_bar_script = titlebarInitScript(kDisplayName);
  } catch (const std::exception& e) {
    return fail(std::string(kCouldNotStart) + e.what());
  }

  // 3. The application: one process per window, no single-instance guard. The folders of
  // the former id become this id's before anything opens them.
  const std::string app_id(kApplicationId);
  for (const char* parent : {g_get_user_data_dir(), g_get_user_cache_dir()}) {
    (void)qiro::moveFormerFolder(parent, qiro::kFormerApplicationId, kApplicationId);
  }
  // The window's class on X11 is the program name: named after the application id, the
  // window groups under the launcher entry of the same name.
  g_set_prgname(app_id.c_str());
  if (!gtk_init_check()) return fail(std::string(kCouldNotStart) + "cannot open the display");
  refuseHiddenTextBuffers();
  GtkApplication* app = gtk_application_new(app_id.c_str(), G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(onActivate), &startup);
  registerAssetOrigin();
  if (automation) {
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(onAutomationStarted), &startup);
  }

  // 4. The application context, built on its own thread with an 8 MiB stack.
  ContextBuild build{&startup, std::move(title_bar_script), automation, mock_camera, drawing, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  const int created = pthread_create(&thread, &attr, buildContext, &build);
  pthread_attr_destroy(&attr);
  if (created != 0) return fail("unable to create thread with 8MiB stack");
  pthread_setname_np(thread, "context-build");
  pthread_join(thread, nullptr);
  if (!build.error.empty()) {
    return fail("creating the application context failed: " + build.error);
  }

  // 5. Run: the window `main` opens on index.html; the main thread runs the event loop.
  const int status = g_application_run(G_APPLICATION(app), 0, nullptr);
  g_object_unref(app);
  removeSandboxLeftovers();
  // 6. The application could not be built or run.
  if (!startup.failure.empty()) return fail(std::string(kCouldNotStart) + startup.failure);
  return status;
}
