// Anchor of the widgets library; the dialogs and windows live beside it.
namespace ui {
int UiLibraryAnchor = 0;
}
