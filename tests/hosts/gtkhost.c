/* A GTK 3 host: a clock that repaints ten times a second over one large
 * button that calls ShowDlg. It says what happens on standard output, one
 * line each: "paint" as the clock draws, "call" and "returned N" around
 * each call, "exit" as it ends. The plug-in's path is its first argument;
 * a second, "nested", makes the host call ShowDlg once more from a timer a
 * second into the first call, as a host's timers may. As each outermost
 * call returns it says whether the Xlib error handlers are GDK's as they
 * were before the first call ("x handlers as before" or "... changed"), and
 * what a GDK error trap caught of a BadWindow it causes ("gdk trap caught
 * BadWindow" or "gdk trap caught N"). */
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <X11/Xlib.h>

#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

typedef int32_t (*ShowDlgFn)(void);
static ShowDlgFn show;
static int ticks;
static int nested, calls, depth;
static XErrorHandler gdkXError;
static XIOErrorHandler gdkXIoError;

static int probeXError(Display *display, XErrorEvent *event)
{
    (void)display, (void)event;
    return 0;
}

/* Xlib tells a handler only as another is set: each is put back at once. */
static void readXHandlers(XErrorHandler *error, XIOErrorHandler *io)
{
    *error = XSetErrorHandler(probeXError);
    XSetErrorHandler(*error);
    *io = XSetIOErrorHandler(NULL);
    XSetIOErrorHandler(*io);
}

static void say(const char *line)
{
    printf("%s\n", line);
    fflush(stdout);
}

static gboolean tick(gpointer label)
{
    char text[32];
    snprintf(text, sizeof text, "clock %d", ++ticks);
    gtk_label_set_text(GTK_LABEL(label), text);
    return G_SOURCE_CONTINUE;
}

static gboolean drawn(GtkWidget *widget, cairo_t *cr, gpointer data)
{
    (void)widget, (void)cr, (void)data;
    say("paint");
    return FALSE;
}

static void call(void)
{
    char line[32];
    say("call");
    ++depth;
    snprintf(line, sizeof line, "returned %d", (int)show());
    --depth;
    say(line);
    if (depth == 0) {
        XErrorHandler error;
        XIOErrorHandler io;
        GdkDisplay *display = gdk_display_get_default();
        XWindowAttributes attributes;
        readXHandlers(&error, &io);
        say(error == gdkXError && io == gdkXIoError ? "x handlers as before" : "x handlers changed");
        gdk_x11_display_error_trap_push(display);
        /* No client has this id: the server answers BadWindow. */
        XGetWindowAttributes(GDK_DISPLAY_XDISPLAY(display), (Window)0x1ffffff0, &attributes);
        const int code = gdk_x11_display_error_trap_pop(display);
        if (code == BadWindow)
            snprintf(line, sizeof line, "gdk trap caught BadWindow");
        else
            snprintf(line, sizeof line, "gdk trap caught %d", code);
        say(line);
    }
}

static gboolean fromTimer(gpointer data)
{
    (void)data;
    call();
    return G_SOURCE_REMOVE;
}

static void clicked(GtkButton *button, gpointer data)
{
    (void)button, (void)data;
    if (nested && calls++ == 0)
        g_timeout_add(1000, fromTimer, NULL);
    call();
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: gtkhost PLUGIN\n");
        return 2;
    }
    void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    void *entry = lib ? dlsym(lib, "ShowDlg") : NULL;
    if (!entry) {
        fprintf(stderr, "gtkhost: %s\n", dlerror());
        return 2;
    }
    memcpy(&show, &entry, sizeof show);
    nested = argc > 2 && strcmp(argv[2], "nested") == 0;
    gtk_init(&argc, &argv);
    readXHandlers(&gdkXError, &gdkXIoError);

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "host");
    gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget *label = gtk_label_new("clock 0");
    gtk_widget_set_size_request(label, -1, 40);
    g_signal_connect(label, "draw", G_CALLBACK(drawn), NULL);
    GtkWidget *button = gtk_button_new_with_label("ShowDlg");
    g_signal_connect(button, "clicked", G_CALLBACK(clicked), NULL);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), button, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    g_timeout_add(100, tick, label);
    gtk_widget_show_all(window);
    gtk_main();
    say("exit");
    return 0;
}
