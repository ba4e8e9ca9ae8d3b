// Placeholder translation unit for a module folder that has no sources yet.
namespace engine { [[maybe_unused]] static int empty_module_marker = 0; }
