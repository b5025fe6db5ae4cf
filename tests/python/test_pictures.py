"""plot_tree and export_graphviz: every reachable node drawn once with its rule, edges labelled
with the values that lead there, and the DOT text renders with Graphviz."""

import re
import shutil
import subprocess

import matplotlib
import numpy as np
import pytest
from sklearn.datasets import load_diabetes, load_iris

from orvex import OrvexTreeClassifier, OrvexTreeRegressor, export_graphviz, plot_tree
from OrvexTrees import ClassificationOrvexTree
from subprocess_env import uninstrumented_env

matplotlib.use("Agg")


@pytest.fixture(scope="module")
def iris_model():
    X, y = load_iris(return_X_y=True, as_frame=True)
    names = np.array(["setosa", "versicolor", "virginica"])[y]
    return OrvexTreeClassifier(max_depth=2, max_branches=3).fit(X, names)


def stump():
    tree = ClassificationOrvexTree()
    tree.build([[1, 2], [], []], [[3, 1], [3, 0], [0, 1]])
    tree.set_univariate_routing(0, 0, [0.5, 2.25], bin_to_partition=[0, 1, 0, 1])
    return tree


def test_dot_text_names_rules_and_edges():
    dot = export_graphviz(stump(), feature_names=["age"], class_names=["no", "yes"])
    assert '0 [label="age\\nclass: no (75%)\\nweight: 4"' in dot
    assert '0 -> 1 [label="≤ 0.5 or > 2.25"];' in dot
    assert '0 -> 2 [label="(0.5, 2.25] or missing"];' in dot
    assert dot.count("->") == 2


def test_estimator_names_are_the_defaults(iris_model):
    dot = export_graphviz(iris_model)
    assert "petal" in dot and "setosa" in dot
    assert dot.count("->") == iris_model.tree_.node_count - 1


@pytest.mark.skipif(shutil.which("dot") is None, reason="Graphviz's dot is not installed")
def test_dot_renders(iris_model, tmp_path):
    picture = tmp_path / "tree.png"
    subprocess.run(["dot", "-Tpng", "-o", str(picture)], input=export_graphviz(iris_model),
                   text=True, check=True, env=uninstrumented_env())
    assert picture.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


@pytest.mark.parametrize("model", ["classifier", "regressor"])
def test_plot_draws_every_node_and_edge(iris_model, model):
    import matplotlib.pyplot as plt

    if model == "regressor":
        model = OrvexTreeRegressor(max_depth=2, max_branches=3).fit(*load_diabetes(return_X_y=True))
    else:
        model = iris_model
    figure, ax = plt.subplots()
    assert plot_tree(model, ax=ax) is ax
    texts = [text.get_text() for text in ax.texts]
    nodes = model.tree_.node_count
    assert sum(bool(re.search(r"^(class|value): ", t, re.MULTILINE)) for t in texts) == nodes
    assert len(ax.lines) == nodes - 1
    plt.close(figure)


def test_plot_without_matplotlib_says_what_to_install(without_matplotlib, iris_model):
    with pytest.raises(ImportError, match=r'pip install "orvex\[plot\]"'):
        plot_tree(iris_model)
