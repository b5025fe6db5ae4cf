"""
Multi-way decision trees whose inner nodes route samples through trained discretizers.
"""
from __future__ import annotations
import numpy
import typing
__all__: list[str] = ['ClassificationOrvexTree', 'RegressionOrvexTree', 'best_depth_two_tree', 'categorical_chain_bins', 'optimal_merge']
class ClassificationOrvexTree:
    """
    Multi-way classification tree: every inner node bins one feature with a Gini or entropy discretizer and sends each bin to a child.
    """
    @staticmethod
    def from_dict(state: dict) -> ClassificationOrvexTree:
        """
        A new tree equal to the one whose to_dict gave `state`: the same settings, nodes, routings (thresholds exactly) and statistics, so it predicts, exports and refines alike. Raises ValueError or TypeError, naming the entry, when the state is not one to_dict can give: a format_version other than 1, a missing or mistyped entry, a broken shape, or entries that disagree (e.g. n_classes and the class weights).
        """
    def __getstate__(self) -> dict:
        ...
    def __init__(self, criterion: str = 'gini', max_depth: typing.Any = None, min_samples_split: typing.Any = 2, min_samples_leaf: typing.Any = 1, max_branches: typing.Any = None, min_routing_gain: float = 1e-07, max_routing_depth: typing.Any = None, min_impurity_decrease: float = 0.0, n_classes: typing.Any = None, max_leaf_nodes: typing.Any = None) -> None:
        """
        An unfitted classification tree.
        
        criterion : 'gini' (default), 'entropy' or 'log_loss' (the same as 'entropy').
        criterion : str
            Split criterion of the tree and of its routing discretizers; see the class summary.
        max_depth : int or None, default None
            Most levels of splits, so no leaf lies deeper (the root is level 0); None for no limit.
        min_samples_split : int, default 2
            Fewest training samples a node needs to be split.
        min_samples_leaf : int, default 1
            Fewest training samples of a regular bin of a routing, hence of a child (a child may also
            receive the samples whose routing feature is missing).
        max_branches : int or None, default None
            Most children of a node: the maxLeafNodes of every routing discretizer; None for no limit.
        min_routing_gain : float, default 1e-7
            Least gain for a node's routing discretizer to cut one of its bins (its minGainSplit): a
            limit on each node's binning of its feature, not on the tree, whose splits
            min_impurity_decrease limits.
        max_routing_depth : int or None, default None
            Depth limit of the binning tree of every node's routing discretizer (its maxDepth), not of
            the tree, which max_depth limits; None for none.
        min_impurity_decrease : float, default 0.0
            A node is split only when the weighted impurity decrease of its best routing, divided by the
            total training weight, is at least this.
        n_classes : int or None, default None
            Number of classes; labels must be below it. None takes the largest label of fit plus one.
        max_leaf_nodes : int or None, default None
            Most leaves of the tree, at least 2. With a limit the tree grows best-first: the node whose
            routing lowers the weighted impurity most is split next, and a routing with more children
            than the leaves left is searched again with at most that many. None grows breadth-first
            without a limit.
        """
    def __reduce_ex__(self, protocol: int) -> tuple:
        ...
    def __repr__(self) -> str:
        ...
    def __setstate__(self, arg0: dict) -> None:
        ...
    def apply(self, X: typing.Any) -> numpy.ndarray:
        """
        Id of the leaf that each sample of X reaches (an index into nodes), as a uint64 array.
        """
    def build(self, children: typing.Any, class_weights: typing.Any, root: int = 0) -> None:
        """
        Replaces the tree by one of the given shape: children[i] lists the child ids of node i (a child's position is its partition; an empty list makes a leaf), class_weights[i] the weighted class totals of node i, whose length is n_classes. Inner nodes have no routing until set_univariate_routing or set_categorical_routing gives them one. The tree is marked fitted; set fitted = False to mark it unfitted.
        """
    def export_text(self, feature_names: typing.Any = None, decimals: int = 2) -> str:
        """
        The tree as an indented rule list: under each inner node one line per child saying which values of the routing feature lead there, and one summary line per leaf.
        """
    def fit(self, X: typing.Any, y: typing.Any, sample_weight: typing.Any = None, *, n_threads: typing.Any = 1, max_features: typing.Any = None, feature_seed: typing.Any = 0, release_gil: bool = False) -> typing.Any:
        """
        Grows the tree on X (n_samples, n_features; NaN and infinite values are missing) and class labels y (0 .. n_classes - 1), with optional non-negative sample weights; samples of weight 0 are left out. Returns the tree. A failed fit keeps the previous model. n_threads (keyword only, a positive integer, default 1) is the number of threads that search the features of a node; the tree is the same for every value. max_features (keyword only, None or a positive integer, default None) draws that many candidate features at random for every node, and the node routes on the best of them (on the best of the others when none splits it); None searches every feature. feature_seed (keyword only, a non-negative integer, default 0) fixes the draws: a node's draw follows from the seed and its id alone. release_gil (keyword only, default False) grows the tree without the interpreter lock, so that other Python threads run meanwhile, on a copy of X unless fit converted X anyway; the tree refuses every other use until then. Otherwise growth reads X in place and holds the lock.
        """
    def override_routing(self, node: int, *, routing_features: typing.Any = None, bin_to_partition: typing.Any = None, num_partitions: typing.Any = None, drop_discretizer: bool = False) -> None:
        """
        Overwrites routing members of node `node` without any check, so that error paths of prediction and of tree-editing code can be exercised: routing_features, bin_to_partition, num_partitions, and with drop_discretizer=True the discretizer is removed. A broken routing makes predict raise a clear error when a sample reaches it.
        """
    def predict(self, X: typing.Any) -> numpy.ndarray:
        """
        Class of each sample of X: the first class of largest weight at its leaf (int64).
        """
    def predict_proba(self, X: typing.Any) -> numpy.ndarray:
        """
        Class probabilities of each sample of X, shape (n_samples, n_classes): its leaf's class weights divided by their sum (uniform for a leaf of zero weight).
        """
    def refine(self, X: numpy.ndarray, y: numpy.ndarray, sample_weight: typing.Any = None, *, n_runs: int = 10, lambda_: float = 0.0, n_threads: typing.Any = 1) -> typing.Any:
        """
        Refines the fitted tree in place by up to n_runs bottom-up sweeps and returns it, as the function Rebranch.Rebranch does with the same arguments and messages: X is (n_samples, n_features) float32, y the class labels (uint) or the float targets of fit, lambda_ the penalty of a routing that sends samples to more than one child, in units of the total sample weight. The sweeps run on n_threads threads, the calling one included (a positive integer, default 1); the refined tree is the same for every count.
        """
    def restate_statistics(self, X: typing.Any, y: typing.Any, sample_weight: typing.Any = None) -> typing.Any:
        """
        Recomputes the statistics of every node from the samples of X and y (with optional non-negative sample weights; samples of weight 0 are left out) that reach it, as fit would have recorded them; the routings stay. Returns the tree.
        """
    def set_categorical_routing(self, node: int, features: typing.Any, bin_to_partition: typing.Any = None) -> None:
        """
        Routes inner node `node` on indicator features (a value >= 0.5 means set; NaN is unset), tested in the given order: bin k takes the samples whose first set indicator is features[k], bin len(features) is the chain's last leaf (none of them), and the missing bin after it takes the samples with no set indicator. bin_to_partition gives each of these len(features) + 2 bins its child position; None sends bin k to child k and the last two bins to child 0.
        """
    def set_univariate_routing(self, node: int, feature: int, thresholds: typing.Any, bin_to_partition: typing.Any = None) -> None:
        """
        Routes inner node `node` on one feature: regular bin b takes the values v with thresholds[b-1] < v <= thresholds[b] (thresholds: finite cut points, strictly ascending; a trailing inf is ignored), the last regular bin every value above the last cut, and a missing bin (NaN, +-inf) follows. bin_to_partition gives each bin's child position, the missing bin last; None sends regular bin b to child b and the missing bin to child 0.
        """
    def swap(self, other: ClassificationOrvexTree) -> None:
        """
        Exchanges the whole contents of this tree and `other` (settings, nodes, routings and statistics) in one step, so that a tree rebuilt aside replaces this one without any reader meeting it half-built.
        """
    def to_dict(self) -> dict:
        """
        The whole tree as plain Python objects: format_version, criterion, fitted, root, params (the constructor arguments), discretizer_params, n_features_in (None for a hand-built tree), n_classes (classification) and nodes (see the nodes property). from_dict turns it back into an equal tree.
        """
    @property
    def criterion(self) -> str:
        ...
    @property
    def discretizer_params(self) -> dict:
        """
        The growth limits of every routing discretizer, by their core names.
        """
    @property
    def fitted(self) -> bool:
        """
        Whether the tree may be used for prediction; set it to False to mark the tree unfitted.
        """
    @fitted.setter
    def fitted(self, arg1: bool) -> None:
        ...
    @property
    def max_branches(self) -> typing.Any:
        ...
    @property
    def max_depth(self) -> typing.Any:
        ...
    @property
    def max_leaf_nodes(self) -> typing.Any:
        ...
    @property
    def max_routing_depth(self) -> typing.Any:
        ...
    @property
    def min_impurity_decrease(self) -> float:
        ...
    @property
    def min_routing_gain(self) -> float:
        ...
    @property
    def min_samples_leaf(self) -> int:
        ...
    @property
    def min_samples_split(self) -> int:
        ...
    @property
    def n_classes(self) -> int:
        ...
    @property
    def n_features_in_(self) -> typing.Any:
        """
        Number of features seen by fit; None for a hand-built tree.
        """
    @property
    def node_count(self) -> int:
        ...
    @property
    def nodes(self) -> list:
        """
        One dict per node, indexed by node id: id, is_leaf, children (child ids; a child's position is its partition), num_partitions, routing_features, bin_to_partition (per bin of the routing: its regular bins, then the missing bin), routing (None, 'univariate', 'categorical' or 'other'), thresholds (univariate: ascending upper bounds of the regular bins, the last inf) or bin_categories (categorical: the indicator feature of each regular bin, None for the bin of none of them), and the statistics of the node: class_weights (classification) or value, stats and sample_count (regression).
        """
    @property
    def root(self) -> int:
        ...
class RegressionOrvexTree:
    """
    Multi-way regression tree: every inner node bins one feature with a squared-error or absolute-error discretizer and sends each bin to a child.
    """
    @staticmethod
    def from_dict(state: dict) -> RegressionOrvexTree:
        """
        A new tree equal to the one whose to_dict gave `state`: the same settings, nodes, routings (thresholds exactly) and statistics, so it predicts, exports and refines alike. Raises ValueError or TypeError, naming the entry, when the state is not one to_dict can give: a format_version other than 1, a missing or mistyped entry, a broken shape, or entries that disagree (e.g. n_classes and the class weights).
        """
    def __getstate__(self) -> dict:
        ...
    def __init__(self, criterion: str = 'squared_error', max_depth: typing.Any = None, min_samples_split: typing.Any = 2, min_samples_leaf: typing.Any = 1, max_branches: typing.Any = None, min_routing_gain: float = 1e-07, max_routing_depth: typing.Any = None, min_impurity_decrease: float = 0.0, max_leaf_nodes: typing.Any = None) -> None:
        """
        An unfitted regression tree.
        
        criterion : 'squared_error' (default; also 'mse') or 'absolute_error' (also 'mae').
        criterion : str
            Split criterion of the tree and of its routing discretizers; see the class summary.
        max_depth : int or None, default None
            Most levels of splits, so no leaf lies deeper (the root is level 0); None for no limit.
        min_samples_split : int, default 2
            Fewest training samples a node needs to be split.
        min_samples_leaf : int, default 1
            Fewest training samples of a regular bin of a routing, hence of a child (a child may also
            receive the samples whose routing feature is missing).
        max_branches : int or None, default None
            Most children of a node: the maxLeafNodes of every routing discretizer; None for no limit.
        min_routing_gain : float, default 1e-7
            Least gain for a node's routing discretizer to cut one of its bins (its minGainSplit): a
            limit on each node's binning of its feature, not on the tree, whose splits
            min_impurity_decrease limits.
        max_routing_depth : int or None, default None
            Depth limit of the binning tree of every node's routing discretizer (its maxDepth), not of
            the tree, which max_depth limits; None for none.
        min_impurity_decrease : float, default 0.0
            A node is split only when the weighted impurity decrease of its best routing, divided by the
            total training weight, is at least this.
        max_leaf_nodes : int or None, default None
            Most leaves of the tree, at least 2. With a limit the tree grows best-first: the node whose
            routing lowers the weighted impurity most is split next, and a routing with more children
            than the leaves left is searched again with at most that many. None grows breadth-first
            without a limit.
        """
    def __reduce_ex__(self, protocol: int) -> tuple:
        ...
    def __repr__(self) -> str:
        ...
    def __setstate__(self, arg0: dict) -> None:
        ...
    def apply(self, X: typing.Any) -> numpy.ndarray:
        """
        Id of the leaf that each sample of X reaches (an index into nodes), as a uint64 array.
        """
    def build(self, children: typing.Any, values: typing.Any, stats: typing.Any = None, sample_counts: typing.Any = None, root: int = 0) -> None:
        """
        Replaces the tree by one of the given shape: children[i] lists the child ids of node i (a child's position is its partition; an empty list makes a leaf), values[i] the prediction of node i, stats[i] its [sum w*y, sum w*y^2] (default: empty) and sample_counts[i] its training sample count (default: 0). Inner nodes have no routing until set_univariate_routing or set_categorical_routing gives them one. The tree is marked fitted; set fitted = False to mark it unfitted.
        """
    def export_text(self, feature_names: typing.Any = None, decimals: int = 2) -> str:
        """
        The tree as an indented rule list: under each inner node one line per child saying which values of the routing feature lead there, and one summary line per leaf.
        """
    def fit(self, X: typing.Any, y: typing.Any, sample_weight: typing.Any = None, *, n_threads: typing.Any = 1, max_features: typing.Any = None, feature_seed: typing.Any = 0, release_gil: bool = False) -> typing.Any:
        """
        Grows the tree on X (n_samples, n_features; NaN and infinite values are missing) and finite targets y, with optional non-negative sample weights; samples of weight 0 are left out. Returns the tree. A failed fit keeps the previous model. n_threads (keyword only, a positive integer, default 1) is the number of threads that search the features of a node; the tree is the same for every value. max_features (keyword only, None or a positive integer, default None) draws that many candidate features at random for every node, and the node routes on the best of them (on the best of the others when none splits it); None searches every feature. feature_seed (keyword only, a non-negative integer, default 0) fixes the draws: a node's draw follows from the seed and its id alone. release_gil (keyword only, default False) grows the tree without the interpreter lock, so that other Python threads run meanwhile, on a copy of X unless fit converted X anyway; the tree refuses every other use until then. Otherwise growth reads X in place and holds the lock.
        """
    def override_routing(self, node: int, *, routing_features: typing.Any = None, bin_to_partition: typing.Any = None, num_partitions: typing.Any = None, drop_discretizer: bool = False) -> None:
        """
        Overwrites routing members of node `node` without any check, so that error paths of prediction and of tree-editing code can be exercised: routing_features, bin_to_partition, num_partitions, and with drop_discretizer=True the discretizer is removed. A broken routing makes predict raise a clear error when a sample reaches it.
        """
    def predict(self, X: typing.Any) -> numpy.ndarray:
        """
        Value of each sample of X: its leaf's weighted mean (squared error) or weighted median (absolute error), as float64.
        """
    def refine(self, X: numpy.ndarray, y: numpy.ndarray, sample_weight: typing.Any = None, *, n_runs: int = 10, lambda_: float = 0.0, n_threads: typing.Any = 1) -> typing.Any:
        """
        Refines the fitted tree in place by up to n_runs bottom-up sweeps and returns it, as the function Rebranch.Rebranch does with the same arguments and messages: X is (n_samples, n_features) float32, y the class labels (uint) or the float targets of fit, lambda_ the penalty of a routing that sends samples to more than one child, in units of the total sample weight. The sweeps run on n_threads threads, the calling one included (a positive integer, default 1); the refined tree is the same for every count.
        """
    def restate_statistics(self, X: typing.Any, y: typing.Any, sample_weight: typing.Any = None) -> typing.Any:
        """
        Recomputes the statistics of every node from the samples of X and y (with optional non-negative sample weights; samples of weight 0 are left out) that reach it, as fit would have recorded them; the routings stay. Returns the tree.
        """
    def set_categorical_routing(self, node: int, features: typing.Any, bin_to_partition: typing.Any = None) -> None:
        """
        Routes inner node `node` on indicator features (a value >= 0.5 means set; NaN is unset), tested in the given order: bin k takes the samples whose first set indicator is features[k], bin len(features) is the chain's last leaf (none of them), and the missing bin after it takes the samples with no set indicator. bin_to_partition gives each of these len(features) + 2 bins its child position; None sends bin k to child k and the last two bins to child 0.
        """
    def set_univariate_routing(self, node: int, feature: int, thresholds: typing.Any, bin_to_partition: typing.Any = None) -> None:
        """
        Routes inner node `node` on one feature: regular bin b takes the values v with thresholds[b-1] < v <= thresholds[b] (thresholds: finite cut points, strictly ascending; a trailing inf is ignored), the last regular bin every value above the last cut, and a missing bin (NaN, +-inf) follows. bin_to_partition gives each bin's child position, the missing bin last; None sends regular bin b to child b and the missing bin to child 0.
        """
    def swap(self, other: RegressionOrvexTree) -> None:
        """
        Exchanges the whole contents of this tree and `other` (settings, nodes, routings and statistics) in one step, so that a tree rebuilt aside replaces this one without any reader meeting it half-built.
        """
    def to_dict(self) -> dict:
        """
        The whole tree as plain Python objects: format_version, criterion, fitted, root, params (the constructor arguments), discretizer_params, n_features_in (None for a hand-built tree), n_classes (classification) and nodes (see the nodes property). from_dict turns it back into an equal tree.
        """
    @property
    def criterion(self) -> str:
        ...
    @property
    def discretizer_params(self) -> dict:
        """
        The growth limits of every routing discretizer, by their core names.
        """
    @property
    def fitted(self) -> bool:
        """
        Whether the tree may be used for prediction; set it to False to mark the tree unfitted.
        """
    @fitted.setter
    def fitted(self, arg1: bool) -> None:
        ...
    @property
    def max_branches(self) -> typing.Any:
        ...
    @property
    def max_depth(self) -> typing.Any:
        ...
    @property
    def max_leaf_nodes(self) -> typing.Any:
        ...
    @property
    def max_routing_depth(self) -> typing.Any:
        ...
    @property
    def min_impurity_decrease(self) -> float:
        ...
    @property
    def min_routing_gain(self) -> float:
        ...
    @property
    def min_samples_leaf(self) -> int:
        ...
    @property
    def min_samples_split(self) -> int:
        ...
    @property
    def n_features_in_(self) -> typing.Any:
        """
        Number of features seen by fit; None for a hand-built tree.
        """
    @property
    def node_count(self) -> int:
        ...
    @property
    def nodes(self) -> list:
        """
        One dict per node, indexed by node id: id, is_leaf, children (child ids; a child's position is its partition), num_partitions, routing_features, bin_to_partition (per bin of the routing: its regular bins, then the missing bin), routing (None, 'univariate', 'categorical' or 'other'), thresholds (univariate: ascending upper bounds of the regular bins, the last inf) or bin_categories (categorical: the indicator feature of each regular bin, None for the bin of none of them), and the statistics of the node: class_weights (classification) or value, stats and sample_count (regression).
        """
    @property
    def root(self) -> int:
        ...
def best_depth_two_tree(X: typing.Any, y: typing.Any, sample_weight: typing.Any = None, *, n_classes: typing.Any, min_samples_leaf: typing.Any = 1, min_samples_split: typing.Any = 2, split_cost: float = 0.0) -> typing.Any:
    """
    The classification tree of depth at most two with the largest weight of correctly classified samples, less split_cost per split, over every threshold of every feature of X (n_samples, n_features; NaN and infinite values are missing and go right). Every leaf predicts its heaviest class and keeps at least min_samples_leaf samples of positive weight, a split node holds at least min_samples_split; a split is made only when it gains more than split_cost, and among equal trees the lowest feature, then the lowest threshold, wins. Returns None for a single leaf, else (feature, threshold, left, right): values <= threshold go left, and left and right are None (a leaf) or a split in the same form with leaves below.
    """
def categorical_chain_bins(codes: typing.Any, n_levels: typing.Any, y: typing.Any, sample_weight: typing.Any = None, *, criterion: str, n_classes: typing.Any = None, min_bin_size: typing.Any = 1, min_routing_gain: float = 1e-07, max_routing_depth: typing.Any = None, max_n_bins: typing.Any = None) -> tuple:
    """
    The bins of a categorical column given as integer codes (0 .. n_levels-1, one per sample): the decision chain that CategoricalClassificationDiscretizer (n_classes given, criterion 'gini' or 'entropy', y class labels below n_classes) or CategoricalRegressionDiscretizer (n_classes None, 'squared_error' or 'absolute_error', y finite targets) grows on the one-hot rows of the codes, without building those rows. Its limits are the discretizer's, by the names of the trees' routings and of the binner: min_bin_size (minLeafSize), min_routing_gain (minGainSplit), max_routing_depth (maxDepth, the depth of the chain's binning tree) and max_n_bins (maxLeafNodes, the most regular bins), the last two None for no limit. Returns (n_bins, level_bins): the number of chain bins and, for each level, its bin; a sample's bin is level_bins[code].
    """
def optimal_merge(statistics: typing.Any, target: str = 'binary', *, divergence: str = 'iv', min_n_bins: typing.Any = 1, max_n_bins: typing.Any = None, min_bin_size: float = 0.0, max_bin_size: float = 1.0, min_bin_n_event: float = 0.0, min_bin_n_nonevent: float = 0.0, monotonic_trend: str = 'none', min_event_rate_diff: float = 0.0, max_pvalue: typing.Any = None, smoothing_weight: float = 0.5) -> tuple:
    """
    The merge of neighbouring fine bins into bins that maximises the divergence (target 'binary': statistics columns are the non-event and event weights), minimises the within-bin squared error (target 'continuous': weight, weighted sum and weighted sum of squares of the target) or maximises the sum over classes of each class's divergence against the rest (target 'multiclass': the weight of every class, at least 3), exactly, over every contiguous merge that meets the constraints. divergence: 'iv', 'js', 'hellinger' or 'triangular'. A bin has a positive weight; in a bin's weight of evidence a class it lacks counts as smoothing_weight (in the unit of statistics); min_bin_size and max_bin_size are shares of the total weight; min_bin_n_event and min_bin_n_nonevent are weights; monotonic_trend of the event rate or mean: 'none', 'ascending', 'descending', 'concave', 'convex', 'peak', 'valley', 'auto' (the best of ascending, descending, peak, valley) or 'auto_asc_desc'; min_event_rate_diff between neighbouring rates or means; max_pvalue of the test of two neighbouring bins: Pearson's chi-square (binary), a two-sided z-test of the means with weights as counts (continuous). Ties go to fewer bins, then the smallest cuts. Returns (cuts, objective, trend): cut c starts a bin at fine bin c. Raises ValueError naming the constraint no merge meets.
    """
