#include "backends/linux/gtk/gtk_menu_widgets.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "backends/linux/gtk/gtk_object.h"
#include "model/menu_budget.h"

namespace velumo::platform {
namespace {

using menus::ItemKind;
using menus::MenuItem;

constexpr int kIconSize = 16;  // GTK_ICON_SIZE_MENU

// What an item widget's "activate" handler needs; freed with the widget.
struct Activation {
  std::weak_ptr<MenuItem> item;
  menus::MenuModel* model;
};

// An image icon scaled to the menu's icon size, keeping its proportions. Menus are built
// again on every change, and an image may be as large as 16384 pixels a side: each image is
// scaled once, and its small copy kept while the image lives.
GdkPixbuf* scaled_icon(const std::shared_ptr<const images::Image>& image) {
  struct Entry {
    std::weak_ptr<const images::Image> image;
    GPtr<GdkPixbuf> small;
  };
  static std::map<const images::Image*, Entry> cache;  // main thread only
  std::erase_if(cache, [](const auto& entry) { return entry.second.image.expired(); });
  if (auto found = cache.find(image.get()); found != cache.end()) return found->second.small.get();
  // The pixels are only read, in place: the image outlives the pixbuf made over them here.
  GPtr<GdkPixbuf> full(gdk_pixbuf_new_from_data(const_cast<guint8*>(image->rgba.data()), GDK_COLORSPACE_RGB, TRUE, 8,
                                                static_cast<int>(image->width), static_cast<int>(image->height),
                                                static_cast<int>(image->width) * 4, nullptr, nullptr));
  const double scale = static_cast<double>(kIconSize) / std::max(image->width, image->height);
  const int width = std::max(1, static_cast<int>(image->width * scale));
  const int height = std::max(1, static_cast<int>(image->height * scale));
  GPtr<GdkPixbuf> small(gdk_pixbuf_scale_simple(full.get(), width, height, GDK_INTERP_BILINEAR));
  return cache.insert_or_assign(image.get(), Entry{image, std::move(small)}).first->second.small.get();
}

GtkWidget* icon_image(const menus::ItemIcon& icon) {
  if (!icon.image) return gtk_image_new_from_icon_name(icon.name.c_str(), GTK_ICON_SIZE_MENU);
  return gtk_image_new_from_pixbuf(scaled_icon(icon.image));
}

// Everything one view builds shares one budget (model/menu_budget.h).
struct Build {
  menus::MenuModel& model;
  GtkAccelGroup* accelerators;
  menus::ViewBudget budget;
};

void fill(GtkMenuShell* shell, const MenuItem& menu, Build& build, int depth);

void on_activate(GtkMenuItem*, gpointer data) {
  auto* activation = static_cast<Activation*>(data);
  if (auto item = activation->item.lock()) activation->model->activate(item);
}

// The label (with its mnemonic and the shortcut shown at its right) and the icon; in a menu
// where some item has an icon, the others keep its room free so that the labels line up.
void add_label(GtkWidget* widget, const MenuItem& item, bool icon_room) {
  GtkWidget* label = gtk_accel_label_new(item.text.c_str());
  gtk_label_set_use_underline(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_mnemonic_widget(GTK_LABEL(label), widget);
  if (item.accelerator) {
    guint key = 0;
    GdkModifierType mods{};
    gtk_accelerator_parse(menus::gtk_accelerator(*item.accelerator).c_str(), &key, &mods);
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
  }
  if (!item.icon && !icon_room) {
    gtk_container_add(GTK_CONTAINER(widget), label);
    return;
  }
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  GtkWidget* image = item.icon ? icon_image(*item.icon) : gtk_image_new();
  gtk_widget_set_size_request(image, kIconSize, kIconSize);
  gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(widget), box);
}

GtkWidget* item_widget(const std::shared_ptr<MenuItem>& item, Build& build, int depth, bool icon_room) {
  menus::MenuModel& model = build.model;
  GtkAccelGroup* accelerators = build.accelerators;
  if (item->kind == ItemKind::separator) return gtk_separator_menu_item_new();
  GtkWidget* widget = item->kind == ItemKind::check ? gtk_check_menu_item_new() : gtk_menu_item_new();
  add_label(widget, *item, icon_room);
  gtk_widget_set_sensitive(widget, item->enabled);
  if (item->kind == ItemKind::check) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item->checked);
  if (item->kind == ItemKind::submenu) {
    GtkWidget* submenu = gtk_menu_new();
    if (depth + 1 < menus::kMaxDepth)
      fill(GTK_MENU_SHELL(submenu), *item, build, depth + 1);
    else
      gtk_widget_set_sensitive(widget, FALSE);
    gtk_widget_show_all(submenu);  // a menu shows its items, not itself
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
    return widget;
  }
  if (accelerators && item->accelerator) {
    guint key = 0;
    GdkModifierType mods{};
    gtk_accelerator_parse(menus::gtk_accelerator(*item->accelerator).c_str(), &key, &mods);
    if (key != 0) gtk_widget_add_accelerator(widget, "activate", accelerators, key, mods, GTK_ACCEL_VISIBLE);
  }
  // Connected after the class handler, so a check item has toggled by the time the model
  // hears of it.
  g_signal_connect_data(widget, "activate", G_CALLBACK(on_activate), new Activation{item, &model},
                        [](gpointer data, GClosure*) { delete static_cast<Activation*>(data); }, G_CONNECT_DEFAULT);
  return widget;
}

// Where a menu grew past the view's budget while shown: an insensitive "…" after the last
// entry built.
GtkWidget* cut_marker() {
  GtkWidget* marker = gtk_menu_item_new_with_label("…");
  gtk_widget_set_sensitive(marker, FALSE);
  return marker;
}

void fill(GtkMenuShell* shell, const MenuItem& menu, Build& build, int depth) {
  GList* old = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* child = old; child != nullptr; child = child->next) gtk_widget_destroy(GTK_WIDGET(child->data));
  g_list_free(old);
  // A menu bar lines nothing up; a menu reserves icon room when any of its items has an icon.
  const bool icon_room = !GTK_IS_MENU_BAR(shell) &&
                         std::any_of(menu.children.begin(), menu.children.end(), [](const auto& i) { return i->icon.has_value(); });
  for (const auto& item : menu.children) {
    if (!build.budget.take(item->text)) {
      gtk_menu_shell_append(shell, cut_marker());
      return;
    }
    gtk_menu_shell_append(shell, item_widget(item, build, depth, icon_room));
  }
}

}  // namespace

void fill_menu_shell(GtkMenuShell* shell, const MenuItem& menu, menus::MenuModel& model, GtkAccelGroup* accelerators) {
  Build build{model, accelerators, {}};
  fill(shell, menu, build, 0);
  gtk_widget_show_all(GTK_WIDGET(shell));
}

}  // namespace velumo::platform
