import QtQuick
import VendrakeTessaly

// The root of everything after the launch screen.
Rectangle {
    objectName: "contentView"
    color: AppPalette.darkBackground
}
