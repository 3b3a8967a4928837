// A static library needs at least one source of its own; the pictures
// themselves reach the linker through the resource objects Qt attaches.
namespace vardino_pictures_anchor {
int unused = 0;
}
