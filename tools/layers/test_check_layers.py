"""The layering check on small trees: what it lets through and what it names."""
import os
import sys
import tempfile
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import check_layers  # noqa: E402


class Tree:
    def __init__(self, root):
        self.root = root
        self.src = os.path.join(root, "src")

    def write(self, path, text):
        full = os.path.join(self.src, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(textwrap.dedent(text))

    def check(self, manifest):
        path = os.path.join(self.root, "manifest.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(textwrap.dedent(manifest))
        return check_layers.check(self.src, path)


MANIFEST = """\
    kop_core core
    kop_platform platform kop_core
    kop_engine engine kop_core
    kop_net net kop_core,kop_engine,kop_platform
    kop_netservice net/service kop_core
    """


class CheckLayersTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.tree = Tree(self.tmp.name)
        t = self.tree
        t.write("core/README.md", "May depend on: the standard library, spdlog.\n")
        t.write("core/vec.h", "#pragma once\n")
        t.write("platform/README.md", "May depend on: `core/` and the standard library only. Nothing else.\n")
        t.write("platform/network.h", '#include "core/vec.h"\n')
        t.write("platform/audio.h", "#pragma once\n")
        t.write("engine/README.md", "May depend on: `core`, Box2D (physics). Never on SDL.\n")
        t.write("engine/world.h", '#include "core/vec.h"\n#include <box2d/box2d.h>\n')
        t.write("net/README.md", "The menus.\n\nMay depend on: core, engine (the world,\nthe UI tree), "
                "platform/network.h. Never on match.\n")
        t.write("net/menu.cpp", '#include "net/menu.h"\n#include "engine/world.h"\n#include "platform/network.h"\n')
        t.write("net/menu.h", '#include "cluster.h"\n')
        t.write("net/service/README.md", "May depend on: `core`.\n")
        t.write("net/service/room.cpp", '#include "core/vec.h"\n')

    def tearDown(self):
        self.tmp.cleanup()

    def test_a_tree_that_keeps_its_readmes_passes(self):
        self.assertEqual(self.tree.check(MANIFEST), [])

    def test_a_forbidden_include_names_the_file_line_and_folder(self):
        self.tree.write("engine/physics.cpp", '#include "engine/world.h"\n\n#include "net/menu.h"\n')
        self.assertEqual(self.tree.check(MANIFEST), [
            'src/engine/physics.cpp:3: includes "net/menu.h": engine may not depend on net (src/engine/README.md)'])

    def test_a_subfolder_library_is_not_its_parents_and_a_listed_header_allows_only_itself(self):
        self.tree.write("net/lobby.cpp", '#include "net/service/room.h"\n#include "platform/audio.h"\n')
        faults = self.tree.check(MANIFEST)
        self.assertEqual(len(faults), 2, faults)
        self.assertIn("net may not depend on net/service", faults[0])
        self.assertIn('includes "platform/audio.h": net may not depend on platform', faults[1])

    def test_cmake_links_and_the_readme_must_agree_both_ways(self):
        manifest = MANIFEST.replace("kop_net net kop_core,kop_engine,kop_platform",
                                    "kop_net net kop_core,kop_platform,kop_netservice")
        faults = self.tree.check(manifest)
        self.assertEqual(len(faults), 2, faults)
        self.assertIn("CMake links net/service (kop_net)", faults[0])
        self.assertIn('lists engine, which CMake does not link (kop_net)', faults[1])

    def test_sources_outside_every_library_and_a_readme_without_the_sentence_are_faults(self):
        self.tree.write("rules/clock.cpp", "int x;\n")
        self.tree.write("core/README.md", "Depends on: spdlog.\n")
        faults = self.tree.check(MANIFEST)
        self.assertIn('src/core/README.md: no "May depend on:" sentence', faults)
        self.assertIn("src/rules/clock.cpp: belongs to no library folder (cmake/Layers.cmake)", faults)


if __name__ == "__main__":
    unittest.main()
