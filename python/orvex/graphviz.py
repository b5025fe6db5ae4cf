"""export_graphviz: a tree as Graphviz DOT text, boxes filled by class or value."""

from __future__ import annotations

from typing import Any, Sequence

from orvex._estimator_base import OrvexTreeBase
from orvex._refinement import NativeTree
from orvex._tree_picture import describe_tree


def export_graphviz(
    model: OrvexTreeBase | NativeTree,
    feature_names: Sequence[str] | None = None,
    class_names: Sequence[Any] | None = None,
    precision: int = 3,
) -> str:
    """DOT text of the fitted estimator or native tree, to render with `dot -Tpng`. Names
    default to the estimator's `feature_names_in_` and `classes_`."""
    nodes = describe_tree(model, feature_names, class_names, precision)
    lines = [
        "digraph Tree {",
        'node [shape=box, style="rounded,filled", fontname="Helvetica"];',
        'edge [fontname="Helvetica", fontsize=10];',
    ]
    for node in nodes.values():
        lines.append(f'{node.id} [label="{_escape(node.text)}", fillcolor="{node.fill}"];')
    for node in nodes.values():
        for child, alternatives in zip(node.children, node.edge_alternatives):
            text = " or ".join(alternatives)
            lines.append(f'{node.id} -> {child} [label="{_escape(text)}"];')
    lines.append("}")
    return "\n".join(lines) + "\n"


def _escape(text: str) -> str:
    return text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
