"""Puts a list of node descriptions, in the form of a native tree's `nodes`, into a native tree:
its shape and statistics by `build`, then each inner node's routing. Pruning and the exact bottom
subtrees rebuild trees this way."""

from __future__ import annotations

import math
from typing import Any

from OrvexTrees import ClassificationOrvexTree

from orvex._refinement import NativeTree


def assemble(tree: NativeTree, nodes: list[dict[str, Any]]) -> None:
    """Replaces the tree's nodes by `nodes` (node i's `children` are indices into the list; node
    0 is the root); routings are univariate or categorical, with their bin_to_partition."""
    children = [node["children"] for node in nodes]
    if isinstance(tree, ClassificationOrvexTree):
        tree.build(children, [node["class_weights"] for node in nodes])
    else:
        tree.build(
            children,
            [node["value"] for node in nodes],
            stats=[node["stats"] for node in nodes],
            sample_counts=[node["sample_count"] for node in nodes],
        )
    for node_id, node in enumerate(nodes):
        if node["is_leaf"]:
            continue
        if node["routing"] == "univariate":
            cuts = [t for t in node["thresholds"] if not math.isinf(t)]
            tree.set_univariate_routing(
                node_id, node["routing_features"][0], cuts, node["bin_to_partition"]
            )
        else:
            indicators = node["bin_categories"][:-1]
            tree.set_categorical_routing(node_id, indicators, node["bin_to_partition"])
